// The alert box: 156 x 58 dialog units, the text at (7, 7) 143 x 25, OK at
// (45, 32) 44 x 19 and Cancel at (103, 32) 47 x 19.
#include "ui/wx/alert_box.h"

#include <wx/button.h>
#include <wx/stattext.h>

#include <algorithm>

#include "ui/main_window.h"

namespace ui::wxview {

AlertBox::AlertBox(wxWindow* owner, MainWindow& model)
    : wxDialog(owner, wxID_ANY, "Tavro Alert", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      model_(model) {
  // The font is set before any conversion because dialog units are measured in the dialog's
  // current font; set later, the positions and sizes below would not fit it.
  SetFont(wxFont(wxFontInfo(8).FaceName("MS Shell Dlg")));
  // Without autoresize the label keeps its 143 x 25 area when showText puts in a longer text.
  message_ = new wxStaticText(this, wxID_STATIC, "This is a text", ConvertDialogToPixels(wxPoint(7, 7)),
                              ConvertDialogToPixels(wxSize(143, 25)), wxST_NO_AUTORESIZE);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
  ok->SetDefault();
  // The taller of 19 dialog units and both buttons' best heights, so that a theme with tall
  // buttons doesn't cut off the captions.
  const int buttonHeight = std::max(ConvertDialogToPixels(wxSize(0, 19)).y,
                                    std::max(ok->GetBestSize().y, cancel->GetBestSize().y));
  const wxPoint okAt = ConvertDialogToPixels(wxPoint(45, 32));
  const wxPoint cancelAt = ConvertDialogToPixels(wxPoint(103, 32));
  ok->SetSize(okAt.x, okAt.y, ConvertDialogToPixels(wxSize(44, 0)).x, buttonHeight);
  cancel->SetSize(cancelAt.x, cancelAt.y, ConvertDialogToPixels(wxSize(47, 0)).x, buttonHeight);
  const wxSize client = ConvertDialogToPixels(wxSize(156, 0));
  // The height follows the real button height; with buttons of 19 units it is 32 + 19 + 7 = 58.
  SetClientSize(client.x, okAt.y + buttonHeight + ConvertDialogToPixels(wxSize(0, 7)).y);

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { answer(true); }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { answer(false); }, wxID_CANCEL);
  // The event is not skipped, so closing counts as Cancel and the box is only hidden, ready for
  // the next alert.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { answer(false); });
}

void AlertBox::showText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  message_->SetLabel(wxString::FromUTF8(text.c_str()));
}

void AlertBox::answer(bool ok) {
  model_.answerAlert(ok);
  Hide();
}

}  // namespace ui::wxview
