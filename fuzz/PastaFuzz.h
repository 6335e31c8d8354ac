#pragma once
// For the targets that read files: a folder of this process's own, in
// memory when /dev/shm is there (the readers flush what they write), made
// empty on first use and removed when the run ends normally.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

inline std::filesystem::path GPastaFuzz;

inline const std::filesystem::path& PastaFuzz(const std::string& ANome) {
  if (GPastaFuzz.empty()) {
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    GPastaFuzz = base / (ANome + "." + std::to_string(::getpid()));
    std::filesystem::remove_all(GPastaFuzz);
    std::filesystem::create_directories(GPastaFuzz);
    std::atexit([] {
      std::error_code erro;
      std::filesystem::remove_all(GPastaFuzz, erro);
    });
  }
  return GPastaFuzz;
}

}  // namespace fuzz
