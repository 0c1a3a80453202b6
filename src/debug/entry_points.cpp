/*
 * Finds four Windows functions by name at run time and keeps their addresses in one table, where
 * null marks a function that could not be found. resolve_entry_points fills the table through
 * look_up, and debugger_present tests its pointer before calling through it.
 */
#include "entry_points.hpp"

namespace tavik::debug {
namespace {

template <typename Function>
Function look_up(platform::services const& os, char const* module_name, char const* name) {
  platform::module_handle module = os.find_module(module_name);
  // The module is not released here: the address returned below is valid only while its module
  // stays loaded.
  if (!module) module = os.load_module(module_name);
  if (!module) return nullptr;
  return reinterpret_cast<Function>(os.find_entry_point(module, name));
}

}  // namespace

entry_points resolve_entry_points(platform::services const& os) {
  entry_points found{};
  found.is_debugger_present =
      look_up<platform::is_debugger_present_fn>(os, "kernel32", "IsDebuggerPresent");
  found.reg_open_key = look_up<platform::reg_open_key_fn>(os, "advapi32", "RegOpenKeyA");
  found.reg_query_value_ex =
      look_up<platform::reg_query_value_ex_fn>(os, "advapi32", "RegQueryValueExA");
  found.reg_close_key = look_up<platform::reg_close_key_fn>(os, "advapi32", "RegCloseKey");
  return found;
}

bool debugger_present(entry_points const& found) {
  return found.is_debugger_present && found.is_debugger_present() != 0;
}

}  // namespace tavik::debug
