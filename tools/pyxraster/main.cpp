// pyxraster: the library's operations on image files, one subcommand each.
// Exit status and error messages: see ToolError.h.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "Commands.h"
#include "ImageFiles.h"
#include "PYXPixelLimit.h"
#include "Progress.h"
#include "ToolError.h"

namespace {

constexpr const char* kExitStatusRule =
    "Exit status: 0 on success; 1 only for compare when a difference reaches the threshold; 2 for any error "
    "(command line or work).";

// Looks at the top level only, so "encode" does not match through g4. With a filter,
// get_subcommands returns the registered commands; without one, as in CommandName, it returns
// those met on the command line.
bool IsCommand(const CLI::App& iApp, const std::string& iName)
{
  for (const CLI::App* command : iApp.get_subcommands([](const CLI::App*) { return true; }))
    if (command->get_name() == iName) return true;
  return false;
}

// "g4 encode" for the deepest subcommand on the command line, "" for none.
std::string CommandName(const CLI::App& iApp)
{
  std::string name;
  const CLI::App* app = &iApp;
  for (;;) {
    // The list is filled as parsing proceeds, so after a parse error the name goes as deep as the
    // parser got.
    const std::vector<CLI::App*> parsed = app->get_subcommands();
    if (parsed.empty()) return name;
    app = parsed.front();
    name += (name.empty() ? "" : " ") + app->get_name();
  }
}

// CLI11 takes every argument that begins with '-' for an option.
std::string OptionLikeHint(int argc, char** argv)
{
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--") return "";
    // The cast matters for file names outside ASCII: isdigit is undefined for a negative char.
    const bool number = argument.size() > 1 && (std::isdigit(static_cast<unsigned char>(argument[1])) || argument[1] == '.');
    if (argument.size() > 1 && argument[0] == '-' && argument[1] != '-' && !number && argument.find('.') != std::string::npos)
      return " (a file name beginning with '-' is read as an option: write ./" + argument + " or put -- before the file names)";
  }
  return "";
}

// Returns the error status so that main can report and leave in one statement. The command part is
// dropped when no command was reached, which avoids an empty name between two colons.
int Fail(const CLI::App& iApp, const std::string& iMessage)
{
  EndProgress();
  const std::string command = CommandName(iApp);
  std::fprintf(stderr, "pyxraster: %s%s%s\n", command.c_str(), command.empty() ? "" : ": ", iMessage.c_str());
  return kErrorStatus;
}

// pyxraster help [COMMAND [SUBCOMMAND]]: the help of the application or of
// one command, as COMMAND --help prints it.
void RegisterHelpCommand(CLI::App& ioApp)
{
  // Parsing fills this vector after the function has returned; the callback's copy of the shared
  // pointer keeps it alive until then. The application is captured by reference and must outlive
  // the parse.
  auto names = std::make_shared<std::vector<std::string>>();
  CLI::App* help = ioApp.add_subcommand("help", "Show the help of pyxraster or of one command: pyxraster help resize");
  help->add_option("command", *names, "Command (and subcommand, as in: help g4 encode)");
  help->callback([&ioApp, names] {
    const CLI::App* app = &ioApp;
    std::string path;
    for (const std::string& name : *names) {
      // The path grows before the lookup, so a wrong subcommand is reported in full, as in
      // "unknown command 'g4 foo'". Help itself is excluded from the lookup, so "help help" ends
      // in that error too.
      path += (path.empty() ? "" : " ") + name;
      const CLI::App* next = nullptr;
      for (const CLI::App* command : app->get_subcommands([](const CLI::App*) { return true; }))
        if (command->get_name() == name && name != "help") next = command;
      if (!next) throw ToolError("unknown command '" + path + "' (see pyxraster --help)");
      app = next;
    }
    // The formatter itself: App::help would show the help of the command
    // being run, which is this one.
    std::cout << app->get_formatter()->make_help(app, path.empty() ? "pyxraster" : "pyxraster " + path,
                                                 CLI::AppFormatMode::Normal);
  });
}

}  // namespace

int main(int argc, char** argv)
{
  CLI::App app("Raster-image operations on image files (" + FormatList(false) + "). Try: pyxraster demo", "pyxraster");
  // Must precede the Register calls: CLI11 copies the footer into a subcommand when it is added,
  // which is how the rule reaches the commands' own help.
  app.footer(kExitStatusRule);
  app.set_version_flag("--version", "pyxraster " PYXRASTER_VERSION, "Print the version and exit");
  app.require_subcommand(1);
  RegisterInfoCommand(app);
  RegisterConvertCommand(app);
  RegisterToneCommands(app);
  RegisterFilterCommands(app);
  RegisterGeometryCommands(app);
  RegisterCompareCommand(app);
  RegisterReportCommand(app);
  RegisterDrawCommand(app);
  RegisterCodecCommands(app);
  RegisterPostScriptCommand(app);
  RegisterDemoCommand(app);
  RegisterHelpCommand(app);
  // The largest picture any file or size may make, for every command.
  uint64_t maxPixels = 0;
  // The upper bound lies just below 2^64, about 1.845e19, so an accepted number fits in uint64_t.
  const NumberRange pixels{1, 1.8e19, false, true};
  app.add_option("--max-pixels", maxPixels,
                 "Largest picture (width x height) a file or size may ask for, " + pixels.Text() +
                     "; default 268435456 (16384 x 16384), or the environment variable PYX_MAX_PIXELS")
      ->check(InRange(pixels));
  // CLI11 runs this after parsing but before the subcommands' callback() functions, so the limit
  // is set when they work; a plain callback on the application would run after them. maxPixels is
  // read at that moment, and is 0 if neither option nor variable set it.
  app.parse_complete_callback([&] { PYXSetPixelLimit(maxPixels); });
  // Read before the parse, so --max-pixels overwrites the variable. A bad value ends the run even
  // for --help.
  if (const char* variable = std::getenv("PYX_MAX_PIXELS")) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(variable, &end, 10);
    // strtoull itself would skip leading spaces and accept a minus sign, turning "-1" into a huge
    // number, hence the test for a leading digit. It also catches an empty variable; the test of
    // end catches "100k".
    if (*variable < '0' || *variable > '9' || *end != '\0' || value == 0) {
      std::fprintf(stderr, "pyxraster: bad PYX_MAX_PIXELS '%s': use a whole number of pixels, at least 1\n", variable);
      return kErrorStatus;
    }
    maxPixels = value;
  }
  // Covers only a command in first place; when an option comes first, the parser deals with what
  // follows.
  if (argc > 1 && argv[1][0] != '-' && !IsCommand(app, argv[1])) {
    std::fprintf(stderr, "pyxraster: unknown command '%s' (see pyxraster --help)\n", argv[1]);
    return kErrorStatus;
  }
  // The commands' callbacks run inside parse, so their failures arrive here too. The order of
  // handlers matters: the help and version calls derive from ParseError, and ParseError, ToolError
  // and bad_alloc derive from std::exception, so the general ones must come later.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    if (argc == 1) return Fail(app, "a command is required (see pyxraster --help)");
    return Fail(app, e.what() + OptionLikeHint(argc, argv));
  } catch (const ToolError& e) {
    return Fail(app, e.what());
  } catch (const ToolExit& e) {
    // ToolExit has no message and bypasses Fail, so progress is ended here. It is not a
    // std::exception; without this handler it would end as an internal error with status 2.
    EndProgress();
    return e.status;
  } catch (const std::bad_alloc&) {
    return Fail(app, "out of memory");
  } catch (const std::exception& e) {
    return Fail(app, std::string("internal error: ") + e.what());
  } catch (...) {
    return Fail(app, "internal error");
  }
  return 0;
}
