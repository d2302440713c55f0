"""Builds the Python module with the project's own CMake build.

setuptools only drives it: CMake configures a Release tree with the module
on (and the tools, tests and benchmarks off), builds it and installs the
module with the three shared libraries beside it into the wheel's folder.
"""

import os
import pathlib
import re
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(\S+ VERSION (\S+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, extension):
        target = pathlib.Path(self.get_ext_fullpath(extension.name)).resolve().parent
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        jobs = os.environ.get("PYX_JOBS", str(os.cpu_count() or 1))
        generator = ["-G", "Ninja"] if self._has("ninja") else []
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), *generator, "-DCMAKE_BUILD_TYPE=Release",
                        "-DPYX_BUILD_TESTS=OFF", "-DPYX_BUILD_TOOLS=OFF", "-DPYX_BUILD_PYTHON=ON",
                        f"-DPython_EXECUTABLE={sys.executable}", "-DPYX_PYTHON_INSTALL_DIR=.",
                        "-DPYX_PYTHON_BUNDLE_LIBS=ON"], check=True)
        subprocess.run(["cmake", "--build", str(build), "-j", jobs], check=True)
        subprocess.run(["cmake", "--install", str(build), "--component", "python", "--prefix", str(target)],
                       check=True)

    @staticmethod
    def _has(program):
        return any((pathlib.Path(folder) / program).exists() for folder in os.environ.get("PATH", "").split(os.pathsep))


setup(version=version(), ext_modules=[Extension("pyxraster", sources=[])], cmdclass={"build_ext": CMakeBuild})
