#pragma once
// The event-log writer: one event to the system log (syslog protocol on the
// local logger socket). The event source is the tag; the event type the
// severity (1 error, 2 warning, 4 information); event id and category travel
// with the message as structured data.

#include <cstdint>
#include <string>

namespace velmarith {

inline constexpr uint16_t EVENTLOG_ERROR_TYPE = 1;
inline constexpr uint16_t EVENTLOG_WARNING_TYPE = 2;
inline constexpr uint16_t EVENTLOG_INFORMATION_TYPE = 4;

// False when the event source could not be registered (the log socket could
// not be reached); nothing is written then.
bool RegistrarEvento(const std::string& AMensagem, const std::string& AComputador,
                     const std::string& AFonte, uint16_t ATipo, uint16_t AIdEvento,
                     uint16_t ACategoria);

// The same for an event of one task: the task's section and name travel as
// structured data too, so a reader of the log knows which task it was; the
// text is left as it is.
bool RegistrarEventoTarefa(const std::string& AMensagem, const std::string& AFonte, uint16_t ATipo,
                           const std::string& ASecao, const std::string& ANomeTarefa,
                           uint16_t AIdEvento = 0);

}  // namespace velmarith
