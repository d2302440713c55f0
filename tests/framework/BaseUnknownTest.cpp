/*
 * Checks reference counting, class lookup by name and the sign of failure codes. Counted adds to
 * gDestroyed in its destructor, which shows the moment an object dies. Objects start with one
 * reference, so a test must release that one and each it adds.
 */
#include <gtest/gtest.h>

#include "PYXBaseUnknown.h"

namespace {

int gDestroyed = 0;

class Counted : public PYXBaseUnknown {
 public:
  ~Counted() override { ++gDestroyed; }
};

TEST(PYXBaseUnknown, BornWithOneReferenceAndDestroyedByTheLastRelease)
{
  gDestroyed = 0;
  Counted* object = new Counted;
  EXPECT_EQ(1u, object->GetRefCount());
  EXPECT_EQ(2u, object->AddRef());
  EXPECT_EQ(1u, object->Release());
  EXPECT_EQ(0, gDestroyed);
  EXPECT_EQ(0u, object->Release());
  EXPECT_EQ(1, gDestroyed);
}

TEST(PYXBaseUnknown, CopiesHaveTheirOwnCount)
{
  Counted* original = new Counted;
  // The original is raised to 2 so that a copied count would show: construction and assignment
  // must both leave the copy at 1.
  original->AddRef();
  Counted* copy = new Counted(*original);
  EXPECT_EQ(1u, copy->GetRefCount());
  *copy = *original;
  EXPECT_EQ(1u, copy->GetRefCount());
  EXPECT_EQ(2u, original->GetRefCount());
  copy->Release();
  original->Release();
  original->Release();
}

TEST(PYXBaseUnknown, MetaClassNamesAndKinds)
{
  const PYXMetaClass* meta = PYXBaseUnknown::MetaObject();
  ASSERT_NE(nullptr, meta);
  EXPECT_EQ(meta, PYXBaseUnknown::MetaObject());
  EXPECT_STREQ("PYXBaseUnknown", PYXBaseUnknown::ClassName());

  const PYXMetaClass* derived = nullptr;
  {
    // The lock spans both registrations and ends with the block, before the lookups below.
    std::lock_guard<std::mutex> lock(om_guard);
    derived = fct_RetrieveMetaObject("TestDerived", 1, meta, "PYXNull", "Tests", 8);
    // Registering the same name again gives the same meta class.
    EXPECT_EQ(derived, fct_RetrieveMetaObject("TestDerived", 1, meta, "PYXNull", "Tests", 8));
  }
  EXPECT_TRUE(derived->IsAKindOf("TestDerived"));
  EXPECT_TRUE(derived->IsAKindOf("PYXBaseUnknown"));
  EXPECT_FALSE(derived->IsAKindOf("Other"));
  EXPECT_FALSE(derived->IsAKindOf(nullptr));
  EXPECT_FALSE(derived->GetClassId() == meta->GetClassId());

  Counted* object = new Counted;
  void* found = nullptr;
  EXPECT_EQ(S_OK, object->QueryInterface("PYXBaseUnknown", &found));
  EXPECT_EQ(object, found);
  // A successful query adds a reference, hence the two releases at the end; a failed one resets
  // the pointer to null.
  EXPECT_EQ(2u, object->GetRefCount());
  EXPECT_TRUE(FAILED(object->QueryInterface("Other", &found)));
  EXPECT_EQ(nullptr, found);
  object->Release();
  object->Release();
}

TEST(PYXResult, FailuresAreNegativeOnEveryPlatform)
{
  // 0x80004005 is negative only in 32 bits; in a wider type it would be 2147500037 and FAILED
  // would miss it.
  static_assert(sizeof(HRESULT) == 4);
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_TRUE(FAILED(E_NOTIMPL));
  EXPECT_TRUE(FAILED(E_UNEXPECTED));
  EXPECT_TRUE(SUCCEEDED(S_OK));
  EXPECT_EQ(static_cast<HRESULT>(0x80004005u), E_FAIL);
}

}  // namespace
