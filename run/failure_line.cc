/*
 * Joins the parts of a failure line, without a line end; the Status form hands its meaning to the
 * text form.
 */
#include "run/failure_line.h"

namespace tarnway {

std::string FailureLine(std::string_view what, std::string_view why, std::string_view then) {
  std::string line = "tarnway: ";
  line.append(what).append(" failed: ").append(why);
  if (!then.empty()) line.append("; ").append(then);
  return line;
}

std::string FailureLine(std::string_view what, Status status, std::string_view then) {
  return FailureLine(what, status.meaning(), then);
}

}  // namespace tarnway
