// The modeless alert box "Tavro Alert": a text with OK and Cancel. It never
// blocks a run: the answer goes to the model (answerAlert) while the run loop
// pumps. Made on the first show, then only hidden and shown. GUI thread only.
#pragma once
#include <wx/dialog.h>

#include <string>

class wxStaticText;

namespace ui {
class MainWindow;
}

namespace ui::wxview {

class AlertBox : public wxDialog {
 public:
  AlertBox(wxWindow* owner, MainWindow& model);

  // Replaces the text when it differs.
  void showText(const std::string& text);
  std::string text() const { return text_; }

 private:
  void answer(bool ok);

  MainWindow& model_;
  wxStaticText* message_;
  std::string text_;
};

}  // namespace ui::wxview
