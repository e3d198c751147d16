#include "triggers/variables.h"
// #variable and #unvariable: the shared definition scheme on the variable list. Reading
// variables ($name) is substitution's business; #math writes them through the list.

#include "triggers/definitions.h"

session_record* cmd_variable(const char* arg, session_record* session) { return run_define_command(kind_variable, arg, session); }
session_record* cmd_unvariable(const char* arg, session_record* session) { return run_delete_command(kind_variable, arg, session); }
