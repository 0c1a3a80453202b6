// Whether the process runs with privileges that its invoker lacks
// (set-user-ID, set-group-ID, file capabilities). Its environment is then
// the invoker's, so no variable of it may make the library start a
// command, stop the process or read files it would not read otherwise.
// One file per platform answers (secure_execution_<platform>.cpp).
#ifndef TAVIK_SRC_SYSTEM_SECURE_EXECUTION_HPP
#define TAVIK_SRC_SYSTEM_SECURE_EXECUTION_HPP

namespace tavik::system {

bool secure_execution() noexcept;

}  // namespace tavik::system

#endif
