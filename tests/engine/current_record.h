// What the record and stepping tests share: the thirteen getters, small
// databases of one block, record lines of a given length, a window whose
// bytes after those held look like lines, and one record with every field.
#ifndef JOV_TESTS_ENGINE_CURRENT_RECORD_H
#define JOV_TESTS_ENGINE_CURRENT_RECORD_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixture.h"

namespace current {

using Getter = char *(JOV::*)();
const Getter kGetters[13] = {
    &JOV::GetCall,    &JOV::GetLname,     &JOV::GetFname,     &JOV::GetDOB,   &JOV::GetEFdate,
    &JOV::GetEXPdate, &JOV::GetStreet,    &JOV::GetCity,      &JOV::GetState, &JOV::GetZIP,
    &JOV::GetOPclass, &JOV::GetPriorCall, &JOV::GetPriorClass};

inline std::vector<std::string> Fields(JOV &db) {
  std::vector<std::string> fields;
  for (Getter get : kGetters) fields.push_back((db.*get)());
  return fields;
}

const std::vector<std::string> kNoFields(13, "");
const char *const kEmptyCsv = ",,,,,,,,";
const char *const kEmptyFmt = "    : \n \n\n,   ";

// One block holds the whole file.
inline std::unique_ptr<JOV> OpenLines(const std::string &name,
                                      const std::vector<std::string> &lines) {
  fixture::Build(name, lines, 4096, 8, fixture::CallKey);
  auto db = std::make_unique<JOV>(name.c_str());
  EXPECT_EQ(db->getJOVvalid(), 1);
  return db;
}

// A record line of exactly `length` characters: the street field takes up the
// slack.
inline std::string SizedRecord(const std::string &call, const std::string &lname, size_t length) {
  std::string line = fixture::Record({call, lname, "", "PAT"});
  std::string street(length - line.size(), 'S');
  return fixture::Record({call, lname, "", "PAT", "", "", "", "", street});
}

// Overwrites the window after the bytes held with line-shaped text, so that a
// step that read past them would take it in.
inline void StaleTail(JOV &db) {
  const std::string stale = "STALESTALESTALE\n";
  for (size_t i = (size_t)db.blockLen; i < db.blockSize + 512; ++i)
    db.dataBlock[i] = stale[i % stale.size()];
}

const std::string kFull =
    "K1ABE ,ADAMS,X2,JOHN,X4,19500101,20200101,20300101,1 MAIN ST,BOSTON,MA,02101,E,WA1AAA,AB";
const std::vector<std::string> kFullFields = {
    "K1ABE ", "ADAMS", "JOHN",  "19500101", "20200101", "20300101", "1 MAIN ST",
    "BOSTON", "MA",    "02101", "E",        "WA1AAA",   "A"};

}  // namespace current

#endif  // JOV_TESTS_ENGINE_CURRENT_RECORD_H
