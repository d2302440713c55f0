/*
 * Checks a 5 x 5 colour matrix through its public calls: element access, initialization from a
 * collection or a 3 x 3 block, copying, export of the coefficients and multiplication of a
 * five-element vector. Most tests fill a matrix with consecutive numbers, so that a swapped row
 * and column or a shifted index shows up as a wrong value. The helpers flatten matrices and
 * collections into std::vector, which lets one comparison cover both length and content. Values
 * are small whole numbers, which double holds exactly, so exact equality is sound here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PYX5X5ColorMatrix.h"
#include "CheckRecorder.h"

namespace {

PYXRawColldouble Sequence(int iCount, double iFirst)
{
  PYXRawColldouble values(0);
  for (int i = 0; i < iCount; ++i) values.Append(iFirst + i);
  return values;
}

// Flattens in row order, so element (row, col) lands at index row * 5 + col; the expected vectors
// rely on this layout.
std::vector<double> ElementsOf(const PYX5X5ColorMatrix& iMatrix)
{
  std::vector<double> elements;
  for (int row = 0; row < 5; ++row) {
    for (int col = 0; col < 5; ++col) elements.push_back(iMatrix.Get(row, col));
  }
  return elements;
}

std::vector<double> IdentityElements()
{
  std::vector<double> elements(25, 0.0);
  // Diagonal elements lie 6 apart, as i * 5 + i: indexes 0, 6, 12, 18 and 24.
  for (int i = 0; i < 5; ++i) elements[static_cast<size_t>(i * 6)] = 1.0;
  return elements;
}

// The collection is indexed from 1 to Size() inclusive, unlike the vector it is copied into.
std::vector<double> ElementsOf(const PYXRawColldouble& iValues)
{
  std::vector<double> elements;
  for (int i = 1; i <= iValues.Size(); ++i) elements.push_back(iValues[i]);
  return elements;
}

TEST(PYX5X5ColorMatrix, StartsAsIdentity)
{
  PYX5X5ColorMatrix matrix;
  EXPECT_EQ(1.0, matrix.Get(2, 2));
  EXPECT_EQ(0.0, matrix.Get(2, 3));
  EXPECT_EQ(IdentityElements(), ElementsOf(matrix));
}

TEST(PYX5X5ColorMatrix, GetOutsideTheMatrixReportsAndGivesMinusOne)
{
  // File, expression and line are compared exactly with what the library reports, so a change to
  // any of them there must be repeated here.
  const std::string file = "MultimediaRasterProcessor/PYXMMediaRasterProcessor_Base.m/src/PYX5X5ColorMatrix";
  struct Case {
    int row;
    int col;
    const char* expression;
    int line;
  } cases[] = {
      {5, 0, "iRow < 5 && iRow >= 0", 121},
      {-1, 2, "iRow < 5 && iRow >= 0", 121},
      // The row is checked first: one report, for the row.
      {7, -3, "iRow < 5 && iRow >= 0", 121},
      {0, -1, "iCol < 5 && iCol >= 0", 122},
      {4, 5, "iCol < 5 && iCol >= 0", 122},
  };
  const PYX5X5ColorMatrix matrix;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + ", " + std::to_string(c.col));
    // A new recorder per case starts with an empty list, so the count of one below covers this
    // call alone.
    CheckRecorder recorder;
    EXPECT_EQ(-1.0, matrix.Get(c.row, c.col));
    ASSERT_EQ(1u, recorder.reports().size());
    const CheckReport& report = recorder.reports()[0];
    EXPECT_EQ("TRUE", report.kind);
    EXPECT_EQ(c.expression, report.expression);
    EXPECT_EQ(file, report.file);
    EXPECT_EQ(c.line, report.line);
  }
  CheckRecorder recorder;
  EXPECT_EQ(1.0, matrix.Get(4, 4));
  EXPECT_TRUE(recorder.reports().empty());
}

TEST(PYX5X5ColorMatrix, InitializeFromCollection)
{
  PYX5X5ColorMatrix matrix;
  // One element too few is refused, and the matrix keeps its former content, here the identity.
  EXPECT_EQ(-1, matrix.Initialize(Sequence(24, 1.0)));
  EXPECT_EQ(IdentityElements(), ElementsOf(matrix));

  EXPECT_EQ(0, matrix.Initialize(Sequence(25, 1.0)));
  // Element (1, 0) is the sixth in row order, hence 6; a column-order reading would give 2.
  EXPECT_EQ(6.0, matrix.Get(1, 0));
  EXPECT_EQ(ElementsOf(Sequence(25, 1.0)), ElementsOf(matrix));

  // Elements past the 25th are ignored.
  EXPECT_EQ(0, matrix.Initialize(Sequence(30, 100.0)));
  EXPECT_EQ(ElementsOf(Sequence(25, 100.0)), ElementsOf(matrix));

  matrix.InitializeToIdentityMatrix();
  EXPECT_EQ(IdentityElements(), ElementsOf(matrix));
}

TEST(PYX5X5ColorMatrix, InitializeFrom3x3ReplacesOnlyTheColourBlock)
{
  const PYXMath3x3Matrix block(-1, -2, -3, -4, -5, -6, -7, -8, -9);
  PYX5X5ColorMatrix fresh;
  fresh.Initialize(block);
  std::vector<double> expected = IdentityElements();
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) expected[static_cast<size_t>(row * 5 + col)] = -(row * 3 + col + 1);
  }
  EXPECT_EQ(expected, ElementsOf(fresh));
  EXPECT_EQ(1.0, fresh.Get(3, 3));
  EXPECT_EQ(1.0, fresh.Get(4, 4));

  // Starting from 1..25 shows that the elements outside the block are kept, not reset to identity:
  // (0, 3) stays 4 and (0, 4) stays 5.
  PYX5X5ColorMatrix counted;
  counted.Initialize(Sequence(25, 1.0));
  counted.Initialize(block);
  expected = ElementsOf(Sequence(25, 1.0));
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) expected[static_cast<size_t>(row * 5 + col)] = -(row * 3 + col + 1);
  }
  EXPECT_EQ(expected, ElementsOf(counted));
}

TEST(PYX5X5ColorMatrix, GetCoefAppendsInRowOrder)
{
  PYX5X5ColorMatrix matrix;
  matrix.Initialize(Sequence(25, 1.0));
  PYXRawColldouble coef(0);
  // The element already present must stay in front, which tells appending from overwriting.
  coef.Append(-7.0);
  matrix.GetCoef(coef);
  std::vector<double> expected = {-7.0};
  for (int i = 1; i <= 25; ++i) expected.push_back(i);
  EXPECT_EQ(expected, ElementsOf(coef));
}

TEST(PYX5X5ColorMatrix, CopiesAreIndependent)
{
  PYX5X5ColorMatrix original;
  original.Initialize(Sequence(25, 1.0));
  PYX5X5ColorMatrix copy;
  copy = original;
  original.InitializeToIdentityMatrix();
  EXPECT_EQ(ElementsOf(Sequence(25, 1.0)), ElementsOf(copy));
  // Self-assignment, made through a reference, must leave the content as it was.
  PYX5X5ColorMatrix& alias = copy;
  copy = alias;
  EXPECT_EQ(ElementsOf(Sequence(25, 1.0)), ElementsOf(copy));
}

TEST(PYX5X5ColorMatrix, MatMul)
{
  PYX5X5ColorMatrix matrix;
  PYXRawColldouble in = Sequence(5, 1.0);
  PYXRawColldouble out = Sequence(5, 50.0);
  EXPECT_EQ(0, matrix.MatMul(in, out));
  EXPECT_EQ(ElementsOf(Sequence(5, 1.0)), ElementsOf(out));

  // Row i of 1..25 times (1..5): the sum over j of (5i + j + 1)(j + 1).
  matrix.Initialize(Sequence(25, 1.0));
  PYXRawColldouble longer = Sequence(7, 50.0);
  EXPECT_EQ(0, matrix.MatMul(in, longer));
  // Row 0 gives 1 + 4 + 9 + 16 + 25 = 55, and each later row adds 5 * (1 + 2 + 3 + 4 + 5) = 75.
  // The closing 55 and 56 are the sixth and seventh elements of the output, left untouched.
  EXPECT_EQ((std::vector<double>{55, 130, 205, 280, 355, 55, 56}), ElementsOf(longer));

  // One collection as both input and output.
  PYXRawColldouble both = Sequence(5, 1.0);
  // Storing row 0's result, 55, over the first input before row 1 is summed would spoil the later
  // rows.
  EXPECT_EQ(0, matrix.MatMul(both, both));
  EXPECT_EQ((std::vector<double>{55, 130, 205, 280, 355}), ElementsOf(both));
}

TEST(PYX5X5ColorMatrix, MatMulRefusesShortCollections)
{
  const PYX5X5ColorMatrix matrix;
  PYXRawColldouble shortOut = Sequence(4, 9.0);
  EXPECT_EQ(-1, matrix.MatMul(Sequence(5, 1.0), shortOut));
  // A refused call leaves the output as it was, whichever of the two collections is too short.
  EXPECT_EQ(ElementsOf(Sequence(4, 9.0)), ElementsOf(shortOut));
  PYXRawColldouble out = Sequence(5, 9.0);
  EXPECT_EQ(-1, matrix.MatMul(Sequence(4, 1.0), out));
  EXPECT_EQ(ElementsOf(Sequence(5, 9.0)), ElementsOf(out));
}

}  // namespace
