#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/engine/Color.h"
#include "platform/engine/Component.h"
#include "platform/engine/Key.h"
#include "platform/ui/UITextCache.h"
#include "platform/ui/UIWidget.h"

namespace vorna {

class TextInput;
class UICanvas;

// A one-line text entry. A click on it takes the keyboard focus (the platform's text input starts, so a
// phone raises its keyboard); typed text is appended at the end, an input method's composition is
// shown underlined after it until committed, Backspace removes the last character, and Enter, a
// press elsewhere or the field leaving the screen ends the editing. The background is whatever
// image sits on the same object; the field draws its text, placeholder and caret.
class UIInputField : public ComponentOf<UIInputField>, public UIWidget {
 public:
  UIInputField() = default;
  // Callbacks are run-time wiring and the focus belongs to the original: a copy has neither.
  UIInputField(const UIInputField& other);

  // Most UTF-16 code units the text may hold, as phone engines count (a character outside the
  // Basic Multilingual Plane, an emoji, takes two). 0: no limit.
  int characterLimit = 0;
  // Shown greyed while the field is empty and nothing is being composed.
  std::string placeholder;
  float fontSize = 52;
  Color textColor{0.12f, 0.12f, 0.16f, 1};
  Color placeholderColor{0.55f, 0.56f, 0.6f, 1};
  Color caretColor{0.12f, 0.12f, 0.16f, 1};
  // Space between the rectangle's sides and the text, reference pixels.
  float padding = 28;

  // Called after every edit made by the player, with the new text.
  std::function<void(const std::string&)> onValueChanged;
  // Called when the editing ends, with the text.
  std::function<void(const std::string&)> onEndEdit;

  const std::string& text() const { return text_; }
  // Replaces the text (cut to the limit, invalid UTF-8 mended); no callback runs.
  void SetText(std::string text);
  const std::string& composition() const { return composition_; }
  bool isFocused() const { return focused_; }
  // Seconds until the caret next shows or hides (0 if due), negative when it is not shown at all.
  double SecondsToNextBlink() const;
  // Ends the editing as Enter would.
  void EndEditing();

  void Draw(Renderer& renderer, const UIFrame& frame) override;
  bool BlocksPointer() const override { return true; }
  bool WantsPress() const override { return true; }
  void OnPressReleased(int pointer, bool inside) override;
  void OnDestroy() override;

  // Times the text (not the placeholder) was rasterised.
  int renderCount() const { return textCache_.renderCount(); }

 private:
  friend class UICanvas;
  void GainFocus();
  void LoseFocus(bool notify);
  void InsertText(std::string_view utf8);
  void SetComposition(std::string_view utf8);
  void HandleKey(Key key);
  // Appends what fits under the limit; true when anything was added.
  bool Append(std::string_view utf8);
  // Wall time of the engine: the caret blinks in real time even when the loop sleeps between blinks
  // (the engine's step is bounded, its wall clock is not; headless both are the same).
  double Now() const;
  // The platform's keyboard, when there is one to raise.
  TextInput* Keyboard() const;

  std::string text_;
  std::string composition_;
  bool focused_ = false;
  double blinkFrom_ = 0;
  UITextCache textCache_;
  UITextCache placeholderCache_;
};

}  // namespace vorna
