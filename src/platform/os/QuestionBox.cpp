/*
 * Asks an OK or Cancel question in an SDL box, and falls back to stderr and the default answer
 * when no box can be shown.
 */
#include "platform/os/QuestionBox.h"

#include <SDL.h>

#include <cstdio>

#include "platform/os/MessageBox.h"

namespace platform::os {

QuestionAnswer askOkCancel(const char* caption, const char* text, QuestionAnswer defaultAnswer) {
  caption = caption != nullptr ? caption : "";
  text = text != nullptr ? text : "";
  if (messageBoxWindowAvailable()) {
    // The return key goes to the default button, while escape stays on Cancel whichever default is
    // chosen.
    const bool okFirst = defaultAnswer == QuestionAnswer::Ok;
    const SDL_MessageBoxButtonData buttons[] = {
        {static_cast<Uint32>(okFirst ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0), 1, "OK"},
        {static_cast<Uint32>(SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT |
                             (okFirst ? 0 : SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT)),
         0, "Cancel"},
    };
    const SDL_MessageBoxData box = {SDL_MESSAGEBOX_WARNING, nullptr, caption, text, 2, buttons, nullptr};
    // Stays -1 if no button is pressed; only id 1, the OK button, counts as consent.
    int pressed = -1;
    // A box closed without a button counts as Cancel.
    if (SDL_ShowMessageBox(&box, &pressed) == 0) {
      return pressed == 1 ? QuestionAnswer::Ok : QuestionAnswer::Cancel;
    }
  }
  // Logs the answer taken as well, for example "[Save] Overwrite? (Cancel)".
  std::fprintf(stderr, "[%s] %s (%s)\n", caption, text,
               defaultAnswer == QuestionAnswer::Ok ? "OK" : "Cancel");
  std::fflush(stderr);
  return defaultAnswer;
}

}  // namespace platform::os
