// Reproducible random bytes for the tests: the same seed gives the same
// bytes on every machine (std::mt19937 is fully specified; its low byte is
// taken, no distribution, whose output the standard leaves open).
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

inline std::vector<unsigned char> RandomBytes(size_t iCount, uint32_t iSeed)
{
  std::mt19937 random(iSeed);
  std::vector<unsigned char> bytes(iCount);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}
