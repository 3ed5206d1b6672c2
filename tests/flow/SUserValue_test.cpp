/*
 * Checks that values attached to a SceneObject under a text key live in a single SUserValue
 * component on that object and come back with their type. The tests go through SUtils::SetValue
 * and SUtils::GetValue, and look at the component itself only to count it and its entries. Each
 * read brings a default, which is the answer when the key, the type or the object does not match.
 */
#include "flow/SUserValue.h"

#include <gtest/gtest.h>

#include <string>

#include "board/SUtils.h"
#include "platform/engine/Color.h"
#include "platform/engine/SceneObject.h"

using vorna::Color32;
using vorna::SceneObject;

TEST(SUserValue, AReadOnABareObjectAttachesAnEmptyStoreAndAnswersTheDefault) {
  SceneObject shape("Shape");
  ASSERT_EQ(shape.GetComponent<SUserValue>(), nullptr);
  EXPECT_EQ(SUtils::GetValue(&shape, "Color", Color32{0, 0, 0, 0}), (Color32{0, 0, 0, 0}));
  auto* store = shape.GetComponent<SUserValue>();
  ASSERT_NE(store, nullptr);
  // The read attaches the component but does not store the default it answered with.
  EXPECT_EQ(store->Count(), 0u);
  // Later calls use that store instead of adding another.
  SUtils::SetValue(&shape, "Color", Color32{1, 2, 3, 4});
  EXPECT_EQ(shape.GetComponents<SUserValue>().size(), 1u);
}

TEST(SUserValue, EachObjectKeepsItsOwnLatestValues) {
  SceneObject left("Left"), right("Right");
  SUtils::SetValue(&left, "Color", Color32{200, 0, 0, 255});
  SUtils::SetValue(&left, "Color", Color32{0, 175, 200, 255});
  SUtils::SetValue(&right, "Color", Color32{15, 0, 175, 255});
  EXPECT_EQ(SUtils::GetValue(&left, "Color", Color32{0, 0, 0, 0}), (Color32{0, 175, 200, 255}));
  EXPECT_EQ(SUtils::GetValue(&right, "Color", Color32{0, 0, 0, 0}), (Color32{15, 0, 175, 255}));
  // Setting the same key twice replaces the value, so one entry remains.
  EXPECT_EQ(left.GetComponent<SUserValue>()->Count(), 1u);
  // Keys compare exactly.
  EXPECT_EQ(SUtils::GetValue(&left, "color", Color32{9, 9, 9, 9}), (Color32{9, 9, 9, 9}));
}

TEST(SUserValue, AValueReadAsAnotherTypeAnswersTheDefault) {
  SceneObject obj("Obj");
  SUtils::SetValue(&obj, "n", std::int32_t{7});
  SUtils::SetValue(&obj, "text", std::string("seven"));
  EXPECT_EQ(SUtils::GetValue(&obj, "n", std::int32_t{0}), 7);
  EXPECT_EQ(SUtils::GetValue(&obj, "n", 0.5f), 0.5f);
  // Even a wider integer type does not match: the stored 32-bit 7 is not converted, and the read
  // answers -1.
  EXPECT_EQ(SUtils::GetValue(&obj, "n", std::int64_t{-1}), -1);
  EXPECT_EQ(SUtils::GetValue(&obj, "text", Color32{1, 1, 1, 1}), (Color32{1, 1, 1, 1}));
  // Overwriting with another type replaces the value entirely.
  SUtils::SetValue(&obj, "n", std::string("now a text"));
  EXPECT_EQ(SUtils::GetValue(&obj, "n", std::int32_t{0}), 0);
  EXPECT_EQ(SUtils::GetValue(&obj, "n", std::string()), "now a text");
}

TEST(SUserValue, AnObjectReferenceStaysTheSameObject) {
  SceneObject holder("Holder"), target("Target");
  SUtils::SetValue(&holder, "Target", &target);
  // The type is spelled out because a bare nullptr would not deduce to SceneObject*.
  EXPECT_EQ(SUtils::GetValue<SceneObject*>(&holder, "Target", nullptr), &target);
}

TEST(SUserValue, NoObjectMeansNoStore) {
  // Storing on no object does nothing, and the read after it answers its default, 5.
  SUtils::SetValue<std::int32_t>(nullptr, "n", 1);
  EXPECT_EQ(SUtils::GetValue<std::int32_t>(nullptr, "n", 5), 5);
}
