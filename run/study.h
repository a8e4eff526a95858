#pragma once
// The runs of one study taken together: the conditions that every writer of
// a study's files (FSL, AFNI, SPM, their modulators) shares, decided once for
// all the runs so that a condition has the same place and the same file name
// in every run, even in a run without its events. Pure.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "run/run_events.h"

namespace stimloom {

struct StudyConditions {
  std::vector<std::string> names;                        // the union over the runs, UTF-8, in order of first appearance
  std::vector<std::string> fileNames;                    // each name as a file name takes it, unique in the study
  std::unordered_map<std::string, std::size_t> placeOf;  // name -> its place in `names`
};

// The conditions of all the runs, in order of first appearance. The writers
// below take runs from among these, and throw std::out_of_range for a run with
// a condition the study does not know.
StudyConditions studyConditions(const std::vector<RunEvents>& runs);

// Each name with every byte outside A-Z a-z 0-9 . _ - made '_'. Names that
// then collide get "_2", "_3", ... in order; names that differ only in letter
// case collide too, as they would name the same file on Windows and macOS.
//   {"a b", "a_b", "A_B", "x/y"} -> {"a_b", "a_b_2", "A_B_3", "x_y"}
std::vector<std::string> conditionFileNames(const std::vector<std::string>& names);

// `wanted` made file names likewise, numbered past each other and past
// `taken`, names that conditionFileNames gave.
//   ({"a_b"}, {"a b", "x"}) -> {"a_b_2", "x"}
std::vector<std::string> moreFileNames(const std::vector<std::string>& taken, const std::vector<std::string>& wanted);

}  // namespace stimloom
