// The binding's list of the record's fields (fields.h) against the file
// format's (format.h): the same getters of the same members, in the same
// order, and a field followed directly by the next exactly where the file
// format numbers them one after the other.
#include "fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format.h"
#include "jovlib.h"

namespace {

struct Field {
  std::string getter;
  char *JOV::*member;
  bool nextFollows;
  int number;  // in the file format's list
};

std::vector<Field> BindingFields() {
  return {
#define JOV_BINDING_FIELD(X, getter, member, nextFollows) {#getter, &JOV::member, nextFollows, -1},
      JOV_FIELDS(JOV_BINDING_FIELD, )
#undef JOV_BINDING_FIELD
  };
}

std::vector<Field> FormatFields() {
  return {
#define JOV_FORMAT_FIELD(number, member, getter) {#getter, &JOV::member, false, jovformat::number},
      JOV_RECORD_FIELDS(JOV_FORMAT_FIELD)
#undef JOV_FORMAT_FIELD
  };
}

}  // namespace

TEST(BindingFields, FollowTheFileFormat) {
  const std::vector<Field> binding = BindingFields(), format = FormatFields();
  ASSERT_EQ(binding.size(), format.size());
  EXPECT_EQ(format.size(), (size_t)jovformat::kRecordFields - 2);
  for (size_t i = 0; i < binding.size(); ++i) {
    SCOPED_TRACE(format[i].getter);
    EXPECT_EQ(binding[i].getter, format[i].getter);
    EXPECT_TRUE(binding[i].member == format[i].member);
    if (i > 0) {
      EXPECT_LT(format[i - 1].number, format[i].number);
    }
    const bool next = i + 1 < format.size() && format[i + 1].number == format[i].number + 1;
    EXPECT_EQ(binding[i].nextFollows, next);
  }
}
