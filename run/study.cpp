/*
 * Builds the study-wide condition list and gives each condition a file name made only of safe
 * bytes, unique even when letter case is ignored. studyConditions gathers the names from all runs,
 * then hands them to conditionFileNames, which is moreFileNames with nothing taken.
 */
#include "run/study.h"

#include <unordered_set>

namespace stimloom {
namespace {

bool fileNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

std::string lowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::vector<std::string> moreFileNames(const std::vector<std::string>& taken, const std::vector<std::string>& wanted) {
  std::vector<std::string> fileNames;
  fileNames.reserve(wanted.size());
  std::unordered_set<std::string> folded;  // lower case
  for (const std::string& name : taken) folded.insert(lowerCase(name));
  for (const std::string& name : wanted) {
    std::string base = name;
    for (char& c : base) {
      if (!fileNameByte(c)) c = '_';
    }
    std::string chosen = base;
    // The suffix restarts at 2 for each wanted name and climbs until the lower-cased candidate is
    // free. After "a_b" and "a_b_2" are taken, "A_B" tries "A_B" and then "A_B_2", both taken once
    // folded, and keeps "A_B_3".
    for (std::size_t suffix = 2; folded.contains(lowerCase(chosen)); ++suffix) {
      chosen = base + "_" + std::to_string(suffix);
    }
    folded.insert(lowerCase(chosen));
    fileNames.push_back(std::move(chosen));
  }
  return fileNames;
}

std::vector<std::string> conditionFileNames(const std::vector<std::string>& names) { return moreFileNames({}, names); }

StudyConditions studyConditions(const std::vector<RunEvents>& runs) {
  StudyConditions study;
  for (const RunEvents& run : runs) {
    for (const std::string& name : run.conditions) {
      // try_emplace inserts only a name not seen yet, storing the size of `names` before the push,
      // so the map value is the name's index. A repeat in a later run leaves both untouched.
      if (study.placeOf.try_emplace(name, study.names.size()).second) study.names.push_back(name);
    }
  }
  study.fileNames = conditionFileNames(study.names);
  return study;
}

}  // namespace stimloom
