/*
 * Exercises the array, list and map containers through short literal sequences, comparing whole
 * contents after a group of edits. Arrays are copied into a std::vector by a shared helper, lists
 * are walked with POSITION values that GetNext and GetPrev move along, and the larger map is
 * gathered into a sorted std::map, so no test depends on hash order. The typed pointer wrappers
 * hold addresses of objects on the test's stack, so a container that deleted its elements would
 * break these tests.
 */
#include <base/Collections.h>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The cast to int lets one expected vector type serve both CArray<int, int> and CDWordArray.
template <class ARRAY>
std::vector<int> Contents(const ARRAY& a) {
  std::vector<int> v;
  for (INT_PTR i = 0; i < a.GetSize(); ++i) v.push_back((int)a[i]);
  return v;
}

TEST(Array, InsertRemoveAndGrow) {
  CArray<int, int> a;
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.GetUpperBound(), -1);
  EXPECT_EQ(a.Add(1), 0);
  EXPECT_EQ(a.Add(4), 1);
  a.InsertAt(1, 2);
  // The third argument is a repeat count: 1, 2, 4 becomes 1, 2, 3, 3, 4.
  a.InsertAt(2, 3, 2);
  EXPECT_EQ(Contents(a), (std::vector<int>{1, 2, 3, 3, 4}));
  // Leaves 1, 2, 3, 4, so of the ten elements the next call asks to remove only the one at index 3
  // exists.
  a.RemoveAt(2);
  a.RemoveAt(3, 10);  // clipped at the end
  EXPECT_EQ(Contents(a), (std::vector<int>{1, 2, 3}));
  a.InsertAt(5, 9);  // grows with zeros to reach index 5
  EXPECT_EQ(Contents(a), (std::vector<int>{1, 2, 3, 0, 0, 9}));
  // Index 7 lies past the six elements present, so the size becomes 8 and index 6 is filled in
  // between.
  a.SetAtGrow(7, 8);
  EXPECT_EQ(a.GetSize(), 8);
  a.SetSize(2);
  EXPECT_EQ(Contents(a), (std::vector<int>{1, 2}));
  a.ElementAt(0) = 7;
  a.SetAt(1, 6);
  EXPECT_EQ(a.GetData()[0], 7);
  EXPECT_EQ(a.GetAt(1), 6);
  EXPECT_THROW(a.GetAt(2), std::out_of_range);
  EXPECT_THROW(a[-1], std::out_of_range);
}

TEST(Array, AppendAndCopyIncludingItself) {
  CDWordArray a, b;
  a.Add(1);
  a.Add(2);
  // Append returns the index of the first added element, here the old size 2. With the array as
  // its own source, the number of elements to copy must be fixed before it grows.
  EXPECT_EQ(a.Append(a), 2);
  EXPECT_EQ(Contents(a), (std::vector<int>{1, 2, 1, 2}));
  b.Copy(a);
  b.InsertAt(0, &a);
  EXPECT_EQ(b.GetSize(), 8);
  a.RemoveAll();
  EXPECT_EQ(a.GetCount(), 0);
}

TEST(Array, InsertOfOwnElementCopiesItFirst) {
  CStringArray a;
  a.Add("first");
  a.Add("second");
  // The argument may refer into the storage that the insertion shifts, so its value has to be
  // taken before anything moves.
  a.InsertAt(0, a[1], 3);
  ASSERT_EQ(a.GetSize(), 5);
  EXPECT_EQ(a[0], "second");
  EXPECT_EQ(a[3], "first");
}

struct Cell : CObject {
  explicit Cell(int v) : value(v) {}
  int value;
};

TEST(Array, TypedPointerArrayCastsBack) {
  CTypedPtrArray<CObArray, Cell*> cells;
  Cell a(1), b(2);
  cells.Add(&a);
  cells.Add(&b);
  EXPECT_EQ(cells[1]->value, 2);
  cells.ElementAt(0) = &b;
  EXPECT_EQ(cells.GetAt(0), &b);
}

TEST(List, PositionsWalkBothWays) {
  CList<int, int> l;
  l.AddTail(2);
  l.AddHead(1);
  POSITION p3 = l.AddTail(3);
  l.InsertBefore(p3, 25);
  l.InsertAfter(p3, 4);
  // A null position stands for the list's start here, so 0 becomes the new head.
  l.InsertBefore(nullptr, 0);
  std::vector<int> fwd, back;
  // GetNext returns the current element and then advances p, which turns null after the last one
  // and ends the loop.
  for (POSITION p = l.GetHeadPosition(); p;) fwd.push_back(l.GetNext(p));
  for (POSITION p = l.GetTailPosition(); p;) back.push_back(l.GetPrev(p));
  EXPECT_EQ(fwd, (std::vector<int>{0, 1, 2, 25, 3, 4}));
  EXPECT_EQ(back, (std::vector<int>{4, 3, 25, 2, 1, 0}));
  EXPECT_EQ(l.GetCount(), 6);

  l.RemoveAt(l.Find(25));
  EXPECT_EQ(l.Find(25), nullptr);
  EXPECT_EQ(l.GetAt(l.FindIndex(3)), 3);
  EXPECT_EQ(l.FindIndex(5), nullptr);
  l.SetAt(l.FindIndex(0), 10);
  EXPECT_EQ(l.RemoveHead(), 10);
  EXPECT_EQ(l.RemoveTail(), 4);
  EXPECT_EQ(l.GetHead(), 1);
  EXPECT_EQ(l.GetTail(), 3);
  l.RemoveAll();
  EXPECT_TRUE(l.IsEmpty());
  EXPECT_EQ(l.GetHeadPosition(), nullptr);
  EXPECT_THROW(l.RemoveHead(), std::out_of_range);
}

TEST(List, FindAfterAndAppendItself) {
  CStringList l;
  l.AddTail("a");
  l.AddTail("b");
  l.AddTail("a");
  POSITION first = l.Find("a");
  // The search starts behind the given position; otherwise it would return the same "a" again.
  POSITION second = l.Find("a", first);
  EXPECT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(l.Find("a", second), nullptr);
  // Only the elements present at the start of the call may be copied, or the walk would chase its
  // own tail: 3 becomes 6, then 12.
  l.AddTail(&l);
  EXPECT_EQ(l.GetCount(), 6);
  l.AddHead(&l);
  EXPECT_EQ(l.GetCount(), 12);
  CStringList copy(l);
  EXPECT_EQ(copy.GetCount(), 12);
}

TEST(List, TypedPointerList) {
  CTypedPtrList<CPtrList, Cell*> l;
  Cell a(1), b(2);
  l.AddTail(&a);
  l.AddTail(&b);
  POSITION p = l.GetHeadPosition();
  EXPECT_EQ(l.GetNext(p)->value, 1);
  EXPECT_EQ(l.GetNext(p)->value, 2);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(l.RemoveTail(), &b);
}

TEST(Map, SetLookupRemoveAndWalk) {
  CMap<int, int, CString, const CString&> m;
  for (int i = 0; i < 100; ++i) {
    CString v;
    v.Format("v%d", i);
    // The keys run 0, 7, 14 up to 693, so 15 is absent and 700 is new.
    m.SetAt(i * 7, v);
  }
  m.SetAt(14, "replaced");
  EXPECT_EQ(m.GetCount(), 100);
  CString got;
  EXPECT_TRUE(m.Lookup(14, got));
  EXPECT_EQ(got, "replaced");
  EXPECT_FALSE(m.Lookup(15, got));
  EXPECT_TRUE(m.RemoveKey(21));
  EXPECT_FALSE(m.RemoveKey(21));
  EXPECT_EQ(m[700], "");  // operator[] inserts
  // One key was removed and one inserted by the read above: 100 - 1 + 1.
  EXPECT_EQ(m.GetCount(), 100);

  std::map<int, std::string> seen;
  POSITION pos = m.GetStartPosition();
  while (pos) {
    int k = 0;
    CString v;
    m.GetNextAssoc(pos, k, v);
    seen[k] = v.GetString();
  }
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_EQ(seen[7], "v1");
  EXPECT_EQ(seen.count(21), 0u);
}

TEST(Map, RehashKeepsEntriesAndEmptyMapHasNoStart) {
  CMapStringToString m;
  EXPECT_EQ(m.GetStartPosition(), nullptr);
  m.SetAt("鍵", "值");
  m.SetAt("key", "value");
  // Resizes the table while it holds two entries; the lookups below prove that both were carried
  // over.
  m.InitHashTable(257);
  EXPECT_EQ(m.GetHashTableSize(), 257u);
  CString v;
  EXPECT_TRUE(m.Lookup("鍵", v));
  EXPECT_EQ(v, "值");
  EXPECT_TRUE(m.RemoveKey("鍵"));
  EXPECT_TRUE(m.RemoveKey("key"));
  EXPECT_TRUE(m.IsEmpty());
  EXPECT_EQ(m.GetStartPosition(), nullptr);
  EXPECT_FALSE(m.Lookup("key", v));
}

TEST(Map, PointerMapsAndTypedMap) {
  Cell a(1);
  CMapPtrToPtr pp;
  pp[&a] = &a;
  void* out = nullptr;
  EXPECT_TRUE(pp.Lookup(&a, out));
  EXPECT_EQ(out, &a);

  CTypedPtrMap<CMapStringToOb, CString, Cell*> typed;
  typed.SetAt("a", &a);
  Cell* found = nullptr;
  EXPECT_TRUE(typed.Lookup("a", found));
  EXPECT_EQ(found->value, 1);
  POSITION pos = typed.GetStartPosition();
  CString key;
  // Passing the only entry leaves pos null.
  typed.GetNextAssoc(pos, key, found);
  EXPECT_EQ(key, "a");
  EXPECT_EQ(pos, nullptr);
}

}  // namespace
