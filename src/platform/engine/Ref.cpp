#include "platform/engine/Ref.h"

#include <algorithm>

namespace vorna {

namespace {
// The tree copy under way on this thread, if any.
thread_local RefBase::Enrolment* t_enrolment = nullptr;
}  // namespace

RefBase::Enrolment::Enrolment() : outer_(t_enrolment) {
  t_enrolment = this;
}

RefBase::Enrolment::~Enrolment() {
  t_enrolment = outer_;
}

void RefBase::Enrolment::Remap(const ObjectMap& map) {
  for (RefBase* ref : refs_) ref->Remap(map);
  refs_.clear();
}

void RefBase::Enrol() {
  if (t_enrolment) t_enrolment->refs_.push_back(this);
}

void RefBase::Withdraw() {
  // A temporary Ref made while components are copied dies before the remap: forget it.
  if (!t_enrolment) return;
  auto& refs = t_enrolment->refs_;
  if (auto it = std::find(refs.rbegin(), refs.rend(), this); it != refs.rend())
    refs.erase(std::next(it).base());
}

}  // namespace vorna
