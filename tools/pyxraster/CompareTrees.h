// compare on two folders: every file below the expected folder paired with
// the file of the same relative path below the actual folder, each pair
// compared as compare compares one (PairComparison.h), on worker threads.
//
// Files and folders whose names begin with "." are left out, and so is the
// report folder when it lies inside either tree. Pairs are ordered by their
// relative paths, byte by byte; shard K of N takes the pairs whose place in
// that order, counted from 0, leaves K - 1 when divided by N, so that every
// machine that sees the same two trees cuts the same slices.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "CompareReport.h"
#include "PairComparison.h"

struct TreeOptions {
  unsigned jobs = 0;       // worker threads; 0: one per core
  std::string report;      // folder for index.html and its pictures
  std::string json;        // JSON record of the run
  bool jsonToOutput = false;  // the JSON record on standard output instead of the summary
  std::string junit;       // JUnit XML
  std::string thresholds;  // file of "GLOB THRESHOLD [OUTLIER-FACTOR]" lines
  std::string shard;       // "K/N"
};

/// Adds the options of the folder form to the compare command (--json is
/// the command's own).
void AddTreeOptions(CLI::App& ioCommand, TreeOptions& ioOptions);

/// The first option of the folder form given on iCommand ("" when none),
/// for the single-pair form to refuse.
std::string GivenTreeOption(const CLI::App& iCommand);

/// Compares the folders iExpected and iActual, writes the files that the
/// options ask for and prints the pairs that did not pass with a summary
/// (or the JSON record). Returns the exit status (TreeExitStatus); throws
/// ToolError when the run itself cannot be done (a folder that cannot be
/// read, a bad thresholds file or shard, an output that cannot be written).
int CompareTrees(const std::string& iExpected, const std::string& iActual, const CompareSettings& iSettings,
                 const TreeOptions& iOptions);

/// Writes index.html into iReport (when not empty), the JSON record and the
/// JUnit file, and prints the results; shared by compare and report merge.
void WriteTreeOutputs(const TreeResults& iResults, const TreeOptions& iOptions);
