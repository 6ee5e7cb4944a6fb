// Two small services of the back end: the program folder (where "api.def" and
// the executable stub lie) and the message box of the printf box and the error
// stub. The library has no window of its own: a message box goes to the
// presenter the host installs, else to standard error.
#pragma once
#include "compiler/back/mfc_string.h"

namespace compiler {

// The folder of the program file with its trailing separator ("/"), or the
// empty string when the folder is unknown.
mfc_rep::String getProgramFolder();

// Shows `text` under `caption` with an OK button only, without an owner
// window; returns the answer (1 for OK).
using MessageBoxPresenter = int (*)(const char* text, const char* caption);
void setMessageBoxPresenter(MessageBoxPresenter presenter);
int showMessageBox(const char* text, const char* caption);

// A message box captioned "MsgBox".
int msgBox(const char* text);

}  // namespace compiler
