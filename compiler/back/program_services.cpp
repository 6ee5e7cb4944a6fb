// The program folder and the message box of the compiler library. Writes to
// standard error only when the host has installed no message box presenter.
#include "compiler/back/program_services.h"

#include <cstdio>

#include "platform/folders.h"

namespace compiler {

namespace {
MessageBoxPresenter g_presenter = nullptr;
}

mfc_rep::String getProgramFolder() {
  std::string folder = platform::programFolder();
  if (folder.empty()) return mfc_rep::String();
  if (folder.back() != '/') folder += '/';
  return mfc_rep::String(folder);
}

void setMessageBoxPresenter(MessageBoxPresenter presenter) { g_presenter = presenter; }

int showMessageBox(const char* text, const char* caption) {
  if (!text) text = "";
  if (!caption) caption = "";
  if (g_presenter) return g_presenter(text, caption);
  fprintf(stderr, "%s: %s\n", caption, text);
  return 1;
}

int msgBox(const char* text) { return showMessageBox(text, "MsgBox"); }

}  // namespace compiler
