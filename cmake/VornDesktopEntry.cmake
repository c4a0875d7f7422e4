# The program's path as one argument of a desktop entry's Exec key, written the way the Desktop Entry
# Specification and xdg-open read it: a literal "%" doubled, and the path quoted only when it holds one of the
# reserved characters, with the characters that need it escaped inside the quotes and the backslashes of those
# escapes doubled again by the rules for string values. xdg-open's own parser (the one it falls back on without a
# known desktop) takes a plain path but not a quoted one, so a plain path stays plain.
function(vorn_desktop_exec_argument path out)
  string(REPLACE "%" "%%" escaped "${path}")
  if(escaped MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
    string(REPLACE "\\" "\\\\\\\\" escaped "${escaped}")
    string(REPLACE "\"" "\\\\\"" escaped "${escaped}")
    string(REPLACE "`" "\\\\`" escaped "${escaped}")
    string(REPLACE "$" "\\\\$" escaped "${escaped}")
    set(escaped "\"${escaped}\"")
  endif()
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()
