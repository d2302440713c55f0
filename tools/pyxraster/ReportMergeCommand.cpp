// report merge: the JSON records of the shards of one folder comparison
// joined into the record, the JUnit file and the report of the whole run.
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "Commands.h"
#include "CompareTrees.h"
#include "ToolError.h"

namespace fs = std::filesystem;

namespace {

// The command line fills only the report, json and junit members of outputs here.
struct MergeOptions {
  std::vector<std::string> inputs;
  TreeOptions outputs;
};

// A shard that was lost must not pass as a green run: when the records
// are shards, they must be every shard of one cut, each once.
void CheckShards(const std::vector<TreeResults>& iParts, const std::vector<std::string>& iNames)
{
  // 0 until the first shard is met. It stays 0 when the records are all whole runs, so the search
  // for missing shards at the end then has nothing to do.
  int count = 0;
  std::map<int, std::string> seen;
  for (size_t i = 0; i < iParts.size(); ++i) {
    const std::string& shard = iParts[i].shard;
    // An empty shard marks a whole run. Several whole runs may be joined; RunMerge still refuses a
    // pair that occurs in two of them.
    if (shard.empty()) {
      if (!seen.empty()) throw ToolError("'" + iNames[i] + "' is a whole run, the others are shards");
      continue;
    }
    int index = 0, of = 0;
    ParseShard(shard, index, of);  // checked when read
    if (count != 0 && of != count)
      throw ToolError("'" + iNames[i] + "' is shard " + shard + ", the others are of " + std::to_string(count));
    // From the second record on, an empty map means that the records before were whole runs, so
    // this catches the mix in the other order.
    if (i > 0 && seen.empty()) throw ToolError("'" + iNames[i] + "' is a shard, the others are whole runs");
    count = of;
    if (!seen.emplace(index, iNames[i]).second)
      throw ToolError("shard " + shard + " is given twice: '" + seen[index] + "' and '" + iNames[i] + "'");
  }
  // Given 1/3 and 3/3, count is 3 and seen holds 1 and 3, so the loop stops at 2 and reports shard
  // 2/3 as missing.
  for (int index = 1; index <= count; ++index)
    if (!seen.count(index))
      throw ToolError("shard " + std::to_string(index) + "/" + std::to_string(count) + " is missing");
}

// Copies a record's pictures into the report folder under the same relative paths, so the paths
// stored in the pairs stay valid there. A picture that cannot be found ends the merge.
void CopyPictures(const TreeResults& iPart, const std::string& iFrom, const std::string& iReport)
{
  std::error_code error;
  // When the report goes into the folder that already holds the pictures, source and target are
  // one file, and copy_file would fail. Such pictures are only checked for existence.
  const bool samePlace = !iFrom.empty() && fs::equivalent(iFrom, iReport, error);
  for (const PairRecord& pair : iPart.pairs) {
    for (const auto& [role, picture] : pair.pictures) {
      const fs::path source = fs::path(iFrom) / picture;
      if (iFrom.empty() || !fs::is_regular_file(source, error))
        throw ToolError("cannot find the picture '" + source.string() + "' of '" + pair.path + "'");
      if (samePlace) continue;
      const fs::path target = fs::path(iReport) / picture;
      fs::create_directories(target.parent_path(), error);
      // This call sets error afresh, so the result of create_directories is not seen on its own; a
      // target folder that could not be made shows up here as a failed copy.
      fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
      if (error) throw ToolError("cannot write '" + target.string() + "': " + error.message());
    }
  }
}

// Reads every record and checks shards and duplicate pairs before it creates the report folder or
// writes an output, so records that do not fit together leave nothing behind.
int RunMerge(MergeOptions& ioOptions)
{
  std::vector<TreeResults> parts;
  std::vector<std::string> pictureFolders;
  for (const std::string& input : ioOptions.inputs) {
    std::string pictures;
    parts.push_back(TreeResultsFromJson(input, pictures));
    pictureFolders.push_back(pictures);
  }
  CheckShards(parts, ioOptions.inputs);
  TreeResults whole;
  // The records option is required, so there is a first element to take the roots from.
  whole.expectedRoot = parts.front().expectedRoot;
  whole.actualRoot = parts.front().actualRoot;
  // Ordered by path, so the joined pairs come out in the same order however the records were
  // listed. The pointers refer into parts, which must not grow or change until the pairs are
  // copied into whole.
  std::map<std::string, const PairRecord*> byPath;
  std::map<std::string, size_t> from;
  for (size_t i = 0; i < parts.size(); ++i) {
    for (const PairRecord& pair : parts[i].pairs) {
      const auto [place, added] = byPath.emplace(pair.path, &pair);
      // The failed emplace leaves the first entry alone and from is not yet updated, so it still
      // gives the earlier record: a pair in records 0 and 2 is reported with inputs 0 and 2.
      if (!added)
        throw ToolError("the pair '" + pair.path + "' is in both '" + ioOptions.inputs[from[pair.path]] + "' and '" +
                        ioOptions.inputs[i] + "'");
      from[pair.path] = i;
    }
  }
  for (const auto& entry : byPath) whole.pairs.push_back(*entry.second);
  TreeOptions& outputs = ioOptions.outputs;
  if (!outputs.report.empty()) {
    std::error_code error;
    fs::create_directories(outputs.report, error);
    // This test decides for both cases: a folder that existed before passes, while a file in the
    // way or a failed creation does not.
    if (!fs::is_directory(outputs.report, error))
      throw ToolError("cannot write the report into '" + outputs.report + "': not a folder");
    for (size_t i = 0; i < parts.size(); ++i) CopyPictures(parts[i], pictureFolders[i], outputs.report);
  } else {
    // Without a report folder no picture is copied, so the joined record must not refer to any.
    for (PairRecord& pair : whole.pairs) pair.pictures.clear();
  }
  WriteTreeOutputs(whole, outputs);
  return TreeExitStatus(whole);
}

}  // namespace

void RegisterReportCommand(CLI::App& ioApp)
{
  CLI::App* report = ioApp.add_subcommand("report", "Work with the results of folder comparisons");
  report->require_subcommand(1);
  auto options = std::make_shared<MergeOptions>();
  CLI::App* merge = report->add_subcommand(
      "merge", "Join the JSON records of the shards of a folder comparison (compare --shard K/N --json FILE) "
               "into one. Exit status as for compare");
  merge->add_option("records", options->inputs, "JSON records, one per shard")->type_name("FILE")->required();
  merge->add_option("--report", options->outputs.report, "Folder for the HTML report of the whole run")->type_name("DIR");
  merge->add_option("--json", options->outputs.json, "Write the joined JSON record")->type_name("FILE");
  merge->add_option("--junit", options->outputs.junit, "Write JUnit XML, one test case per pair")->type_name("FILE");
  merge->callback([options] {
    const int status = RunMerge(*options);
    // A callback has no return value, so a status other than 0 leaves as an exception.
    if (status != 0) throw ToolExit{status};
  });
}
