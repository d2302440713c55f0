// pyxraster: the library's operations on image files, one subcommand each.
//
// Exit status: 0 on success, 1 when an operation or file fails, 2 for a
// command line that cannot be parsed (compare has its own, like cmp).
#include <cstdio>
#include <exception>
#include <new>

#include <CLI/CLI.hpp>

#include "Commands.h"
#include "ToolError.h"

int main(int argc, char** argv)
{
  CLI::App app("Raster-image operations on PNG and TIFF files", "pyxraster");
  app.require_subcommand(1);
  RegisterInfoCommand(app);
  RegisterToneCommands(app);
  RegisterFilterCommands(app);
  RegisterGeometryCommands(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "pyxraster: %s\n", e.what());
    return 2;
  } catch (const ToolError& e) {
    std::fprintf(stderr, "pyxraster: %s\n", e.what());
    return e.ExitCode();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "pyxraster: out of memory\n");
    return 1;
  }
  return 0;
}
