/*
 * Checks the run-time class records that the macros attach to a small family of classes: kind
 * tests up the chain of bases, downcasts, and creation of an object from its class name.
 */
#include <base/Object.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

class CShape : public CObject {
  DECLARE_DYNAMIC(CShape)
};
IMPLEMENT_DYNAMIC(CShape, CObject)

class CCircle : public CShape {
  DECLARE_DYNCREATE(CCircle)

 public:
  int radius = 3;
};
IMPLEMENT_DYNCREATE(CCircle, CShape)

TEST(RuntimeClass, KindsAndCreationByName) {
  CCircle circle;
  CShape shape;
  EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CShape)));
  EXPECT_TRUE(circle.IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(shape.IsKindOf(RUNTIME_CLASS(CCircle)));
  EXPECT_STREQ(circle.GetRuntimeClass()->m_lpszClassName, "CCircle");
  // Through a CObject pointer the cast can only go by the object's run-time class, which is CShape
  // and no CCircle.
  CObject* asObject = &shape;
  EXPECT_EQ(DYNAMIC_DOWNCAST(CCircle, asObject), nullptr);
  EXPECT_EQ(RUNTIME_CLASS(CShape)->CreateObject(), nullptr);  // not DYNCREATE

  const CRuntimeClass* cls = CRuntimeClass::FromName("CCircle");
  ASSERT_EQ(cls, RUNTIME_CLASS(CCircle));
  std::unique_ptr<CObject> made(cls->CreateObject());
  ASSERT_TRUE(made);
  // The cast gives a second pointer to the same object; made still owns it.
  CCircle* c = DYNAMIC_DOWNCAST(CCircle, made.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->radius, 3);
  EXPECT_EQ(CRuntimeClass::FromName("CNothing"), nullptr);
}

}  // namespace
