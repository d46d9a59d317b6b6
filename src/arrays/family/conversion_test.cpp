#include <gtest/gtest.h>

#include "arrays/family/nolt_array.hpp"
#include "core/grid/grid_header_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

template <class A>
void one_row(A& a, int32_t n) {
  a.init_from_header(test::grid_header(n, 1, 2.0, 3.0, 7.0, 0.0, 9.0));
}

TEST(Conversion, ToReal) {
  NOLT_INTEGER_2D i4;
  one_row(i4, 2);
  i4.values(1, 1) = 250;
  i4.values(2, 1) = -3;
  NOLT_REAL_2D r;
  r.palette.init_palette_default();
  r.convert_real_2d(2, i4);
  EXPECT_EQ(r.values(1, 1), 2.5f);
  EXPECT_EQ(r.values(2, 1), -0.03f);  // single(-3) / single(100)
  EXPECT_EQ(r.palette.class_count, 0);
  EXPECT_EQ(r.storage_type, 1);
  EXPECT_EQ(r.translx, 9.0);

  NOLT_DOUBLE_2D d;
  one_row(d, 1);
  d.values(1, 1) = 0.1;
  r.convert_real_2d(5, d);  // decimals play no part
  EXPECT_EQ(r.values(1, 1), 0.1f);

  NOLT_REAL_2D other;
  one_row(other, 1);
  other.values(1, 1) = 4.0f;
  r.convert_real_2d(0, other);  // not handled: the source's header, zeros
  EXPECT_EQ(r.values(1, 1), 0.0f);
}

TEST(Conversion, ToDouble) {
  NOLT_INTEGER8_2D i8;
  one_row(i8, 2);
  i8.values(1, 1) = 123456789012;
  i8.values(2, 1) = -5;
  NOLT_DOUBLE_2D d;
  d.convert_double_2d(0, i8);
  EXPECT_EQ(d.values(1, 1), 123456789012.0);
  EXPECT_EQ(d.values(2, 1), -5.0);
  d.convert_double_2d(3, i8);
  EXPECT_EQ(d.values(2, 1), -5.0 / 1000.0);

  NOLT_REAL_2D r;
  one_row(r, 1);
  r.values(1, 1) = 0.1f;
  d.convert_double_2d(4, r);
  EXPECT_EQ(d.values(1, 1), static_cast<double>(0.1f));  // exact, whatever the decimals
  EXPECT_EQ(d.storage_type, 2);
  EXPECT_EQ(d.bytes_per_value, 8);
}

TEST(Conversion, ToFixedPointInteger8) {
  struct Case {
    double value;
    int32_t kept, decimals;
    int64_t expected;
  };
  const Case cases[] = {
      {3.14, 1, 2, 310},  // round(31.4) * 10
      {-2.5, 0, 0, -3},   // halves away from zero
      {2.5, 0, 0, 3},    {1.23456, 3, 3, 1235}, {-0.004, 2, 3, 0},
  };
  for (const Case& c : cases) {
    NOLT_DOUBLE_2D d;
    one_row(d, 1);
    d.values(1, 1) = c.value;
    NOLT_REAL_2D r;
    one_row(r, 1);
    r.values(1, 1) = static_cast<float>(c.value);
    NOLT_INTEGER8_2D from_double, from_real;
    from_double.convert_integer8_2d(c.kept, c.decimals, d);
    from_real.convert_integer8_2d(c.kept, c.decimals, r);
    EXPECT_EQ(from_double.values(1, 1), c.expected) << c.value;
    EXPECT_EQ(from_real.values(1, 1), c.expected) << c.value;
  }
  NOLT_INTEGER_2D i4;
  one_row(i4, 1);
  i4.values(1, 1) = 7;
  NOLT_INTEGER8_2D t;
  t.convert_integer8_2d(9, 3, i4);  // kept decimals play no part
  EXPECT_EQ(t.values(1, 1), 7000);
  EXPECT_EQ(t.storage_type, 8);
}

// A one-cell source of the given storage code holding 2.5 in its own form: 250 for the
// integer types (fixed point with 2 decimals), 2.5 for the reals, true for the logical.
std::unique_ptr<NOLT_ARRAY> source_of(int32_t code) {
  std::unique_ptr<NOLT_ARRAY> a;
  switch (code) {
    case 1: {
      auto r = std::make_unique<NOLT_REAL_2D>();
      one_row(*r, 1);
      r->values(1, 1) = 2.5f;
      a = std::move(r);
      break;
    }
    case 2: {
      auto d = std::make_unique<NOLT_DOUBLE_2D>();
      one_row(*d, 1);
      d->values(1, 1) = 2.5;
      a = std::move(d);
      break;
    }
    case 4: {
      auto l = std::make_unique<NOLT_LOGICAL4_2D>();
      one_row(*l, 1);
      l->values(1, 1) = logical4_true;
      a = std::move(l);
      break;
    }
    case 6: {
      auto i = std::make_unique<NOLT_INTEGER_2D>();
      one_row(*i, 1);
      i->values(1, 1) = 250;
      a = std::move(i);
      break;
    }
    case 7: {
      auto c = std::make_unique<NOLT_REAL_3D>();
      c->nbz = 1;
      HEADER_NOLT_ARRAY h;
      h.nbx = h.nby = h.nbz = 1;
      h.dx = 2.0;
      h.dy = 3.0;
      c->init_from_header(h);
      c->values(1, 1, 1) = 2.5f;
      a = std::move(c);
      break;
    }
    case 8: {
      auto i = std::make_unique<NOLT_INTEGER8_2D>();
      one_row(*i, 1);
      i->values(1, 1) = 250;
      a = std::move(i);
      break;
    }
    default:
      break;
  }
  return a;
}

TEST(Conversion, TableOfElementTypes) {
  // Targets real, double and 64-bit integer (kept decimals 1, decimals 2) against every
  // single-block source; the unhandled pairs give the source's header filled with zeros.
  struct Case {
    int32_t target, source;
    double expected;
  };
  const Case cases[] = {
      {1, 6, 2.5},   {1, 8, 2.5}, {1, 1, 0.0}, {1, 2, 2.5}, {1, 4, 0.0}, {1, 7, 0.0},
      {2, 6, 2.5},   {2, 8, 2.5}, {2, 1, 2.5}, {2, 2, 0.0}, {2, 4, 0.0}, {2, 7, 0.0},
      {8, 6, 25000}, {8, 8, 0.0}, {8, 1, 250}, {8, 2, 250}, {8, 4, 0.0}, {8, 7, 0.0},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<NOLT_ARRAY> source = source_of(c.source);
    double got = -1.0;
    int32_t nbx = 0;
    switch (c.target) {
      case 1: {
        NOLT_REAL_2D t;
        t.convert_real_2d(2, *source);
        got = t.values(1, 1);
        nbx = t.nbx;
        break;
      }
      case 2: {
        NOLT_DOUBLE_2D t;
        t.convert_double_2d(2, *source);
        got = t.values(1, 1);
        nbx = t.nbx;
        break;
      }
      default: {
        NOLT_INTEGER8_2D t;
        t.convert_integer8_2d(1, 2, *source);
        got = static_cast<double>(t.values(1, 1));
        nbx = t.nbx;
        break;
      }
    }
    EXPECT_EQ(got, c.expected) << "target " << c.target << " source " << c.source;
    EXPECT_EQ(nbx, 1);
  }
  // A multi-block source: the outer grid, all zeros.
  NOLT_REAL_MB_2D blocks;
  blocks.init_header_values(3, 2, 2, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  NOLT_DOUBLE_2D t;
  t.convert_double_2d(0, blocks);
  EXPECT_EQ(t.nb_blocks, 0);
  EXPECT_TRUE(test::all_close(t.values, std::vector<double>{0, 0, 0, 0}, 0, 0));
}

TEST(Conversion, UnhandledSourcesGiveZerosOnTheirHeader) {
  NOLT_LOGICAL4_2D l;
  one_row(l, 3);
  l.values.fill(logical4_true);
  NOLT_REAL_2D r;
  r.convert_real_2d(0, l);
  EXPECT_EQ(r.nbx, 3);
  EXPECT_EQ(r.dy, 3.0);
  EXPECT_TRUE(test::all_close(r.values, std::vector<float>{0, 0, 0}, 0, 0));
  NOLT_INTEGER8_2D i8;
  one_row(i8, 2);
  NOLT_INTEGER8_2D t;
  t.values.allocate(5, 5);
  t.convert_integer8_2d(0, 0, i8);
  EXPECT_EQ(t.values.size(), 2);
}

}  // namespace
}  // namespace nolt
