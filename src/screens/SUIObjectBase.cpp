/*
 * Finds a panel's objects, wires its buttons, and holds the click sound and music switch that
 * panels share. `_rootPanel` has to be set before FindButtons runs, since paths are resolved below
 * that root; Start later has UI_BindTouchEvent go through the kept table and add the listeners. A
 * missing object costs an error line and leaves that piece unbound, while a missing engine is
 * asserted.
 */
#include "screens/SUIObjectBase.h"

#include "flow/SAudioManager.h"
#include "flow/SPlayerData.h"
#include "flow/ScenePaths.h"
#include "platform/engine/Assert.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UICanvas.h"

void SUIObjectBase::BindButtonClick(std::string_view gameObjectPathName, ClickDelegate clickFunc) {
  vorna::SceneObject* obj = FindBelowRoot(gameObjectPathName);
  auto* button = obj ? obj->GetComponent<vorna::UIButton>() : nullptr;
  if (!button) {
    // FindBelowRoot has already logged a missing object, so only an object without a button is
    // reported here.
    if (obj) vorna::Log::Error("SUIObjectBase -> BindButtonClick: \"{0}\" has no button", gameObjectPathName);
    return;
  }
  button->AddClickListener([fn = std::move(clickFunc)](vorna::SceneObject* clicked) { fn(clicked); });
}

void SUIObjectBase::UI_BindTouchEvent() {
  for (const KeptButton& b : _buttons) {
    // The path is looked up again here, so a button that FindButtons missed gets a second error
    // line and no listener.
    BindButtonClick(b.path,
                    [this, onClick = b.onClick](vorna::SceneObject* clicked) { onClick(*this, clicked); });
    // The flag is only raised, never lowered: a button already set to one click per settle keeps
    // that when its entry says false.
    if (auto* button = b.object ? b.object->GetComponent<vorna::UIButton>() : nullptr)
      button->oncePerSettle = button->oncePerSettle || b.leavesGame;
  }
}

vorna::SceneObject* SUIObjectBase::FindPanelRoot(std::string_view name) {
  vorna::Engine* engine = vorna::Engine::Current();
  VORNA_ASSERT(engine, "panels find their roots while their scene wakes; make the engine first");
  vorna::SceneObject* canvas = engine->FindActive(paths::kCanvas);
  vorna::SceneObject* root = canvas ? canvas->FindChild(name) : nullptr;
  if (!root) vorna::Log::Error("SUIObjectBase -> no panel \"{0}\" under Canvas", name);
  return root;
}

vorna::SceneObject* SUIObjectBase::FindBelowRoot(std::string_view path) const {
  vorna::SceneObject* obj = _rootPanel ? _rootPanel->Find(path) : nullptr;
  if (!obj)
    vorna::Log::Error("SUIObjectBase -> no object \"{0}\" below \"{1}\"", path,
                      _rootPanel ? _rootPanel->name() : std::string("(no root panel)"));
  return obj;
}

vorna::Engine& SUIObjectBase::LiveEngine() const {
  vorna::Engine* e = engine();
  VORNA_ASSERT(e, "a panel acts only inside a live scene; this one was never added to one");
  return *e;
}

void SUIObjectBase::SwitchMusic() {
  SPlayerData& player = SPlayerData::Instance();
  // Flipped first because UI_RefreshInfo and the branch below both read it: from on it becomes
  // off, the panel redraws as off, and the music stops.
  player.isMusicOn(!player.isMusicOn());
  UI_RefreshInfo();
  if (SAudioManager* audio = SAudioManager::Instance()) {
    if (player.isMusicOn())
      audio->PlayBG("BGM");
    else
      audio->StopBG();
  }
}

void SUIObjectBase::PlayClickSound() {
  if (SAudioManager* audio = SAudioManager::Instance())
    audio->Play("Button_Click", vorna::Vec3{0, 0, 0}, 1.0f, 1.0f, false, 0.0f);
}

void SUIObjectBase::PrepareRootWhileHidden() {
  if (vorna::UICanvas* canvas = vorna::UICanvas::Of(_rootPanel.get()))
    canvas->PrepareWhileHidden(_rootPanel.get());
}
