#pragma once
// An archive entry whose bytes the program makes itself (not a file of the
// disk): deflated in memory when that makes it smaller, encrypted with the
// archive's scheme like every other file entry, laid down in one go. Used
// by the writer's thread only.

#include <string>

#include "Zip/GravadorZip.h"

namespace velmarith {

class TChavesAesZip;

// ACabecalho gives the name, time and attributes; method, cipher, CRC and
// sizes are set here. ASenha: the password's bytes (empty for none); AAes
// chooses WinZip AES-256 over the traditional scheme. Raises the
// recorder's errors.
void GravarEntradaGerada(TGravadorZip& AGravador, TCabecalhoZip ACabecalho,
                         const std::string& ADados, const std::string& ASenha, bool AAes,
                         TChavesAesZip* AChaves);

}  // namespace velmarith
