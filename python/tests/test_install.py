"""cmake --install puts a module that loads from its place, with the libraries found."""

import os
import pathlib
import subprocess
import sys

import pytest


def test_installed_module_imports_from_the_prefix(tmp_path):
    build = os.environ.get("PYX_BUILD_DIR")
    if not build:
        pytest.fail("PYX_BUILD_DIR must name the CMake build folder")
    subprocess.run(["cmake", "--install", build, "--prefix", str(tmp_path)], check=True, capture_output=True)
    modules = list(tmp_path.rglob("pyxraster*.so"))
    assert len(modules) == 1 and (modules[0].parent / "pyxraster.pyi").is_file()
    assert modules[0].is_relative_to(tmp_path), "installed outside the prefix"
    environment = {"PYTHONPATH": str(modules[0].parent), "PATH": os.environ.get("PATH", "")}
    run = subprocess.run([sys.executable, "-c", "import pyxraster, numpy; print(pyxraster.__file__, "
                          "pyxraster.mirror(numpy.eye(2, dtype=numpy.uint8), 'horizontal').tolist())"],
                         env=environment, capture_output=True, text=True, cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith(str(modules[0])) and "[[0, 1], [1, 0]]" in run.stdout
