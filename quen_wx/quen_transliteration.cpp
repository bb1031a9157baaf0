// The transliteration table of the text conversion: Unicode code points
// and the ASCII texts that stand for them.
//
// Each row gives one ASCII text and the code points (hexadecimal, ranges
// inclusive) written as that text; 648 code points in all. Code points 80 to
// 9F hexadecimal are taken as the Windows-1252 characters they would be
// there. The rows are read once, on first use, into a lookup array.

#include "quen_wx/quen_transliteration.h"

#include <cstdlib>
#include <vector>

namespace {

// One table entry: the ASCII text, and a comma-separated list of hexadecimal code points or
// inclusive ranges written "first-last". build_lookup parses that list.
struct Row {
  const char* text;
  const char* code_points;
};

// The rows are read in order. If one code point were listed in two rows, the later row's text
// would overwrite the earlier one in the lookup.
const Row kRows[] = {
    {"-", "11, 96-97, A8, AF, 2C9, 2D7, 304-305, 335-336, 35E, 2010-2015, 203E"},
    {"\"", "12-13, 93-94, 2BA, 2DD, 2EE, 2F5-2F6, 30B, 30E-30F, 348, 201C-201F, 2033-2034, "
           "2036-2037, 2056"},
    {"'", "14-15, 91-92, B4, 2B9, 2BB-2BD, 2C8, 2CA-2CB, 2F4, 300-301, 30D, 312-315, 31B, "
          "340-341, 343, 374, 384, 2018-2019, 201B, 2032, 2035"},
    {"EU", "80, 20AC"},
    {" ", "81, 8D, 8F-90, 9D, A0, AD, 34F"},
    {",", "82, B8, 2CE-2CF, 2DB, 316-317, 31C, 326-329, 339, 375, 201A"},
    {"f", "83, 17F, 192"},
    {",,", "84"},
    {"...", "85, 2026"},
    {".", "86-87, B0, B7, BA, 2CC, 307, 323, 325, 34E, 2020-2021, 2024, 2027"},
    {"^", "88, 2C4-2C7, 2D8, 2F0, 302, 306, 30C, 310-311"},
    {"%.", "89, 2030"},
    {"S", "8A, 9A, A7, 15A, 15C, 15E, 160, 1A7, 218"},
    {"<", "8B, 2C2, 2F1, 354, 2039"},
    {"OE", "8C, 152"},
    {"Z", "8E, 179, 17B, 17D, 1B5, 224"},
    {"*", "95, 2D1, 2D4-2D5, 2D9-2DA, 2F3, 30A, 33D, 358-359, 2022, 204E, 2055"},
    {"~", "98, 2DC, 2DE, 2F7, 303, 330, 334, 342, 34A-34C, 2053"},
    {"TM", "99, 2122"},
    {">", "9B, 2C3, 2F2, 350, 355-356, 203A"},
    {"oe", "9C, F6, 153"},
    {"z", "9E, 17A, 17C, 17E, 1B6, 225"},
    {"Y", "9F, DD, 176, 178, 1B3, 1F7, 232, 2E0"},
    {"i", "A1, EC-EF, 129, 12B, 12D, 12F, 131, 1D0, 209, 20B"},
    {"c", "A2, E7, 107, 109, 10B, 10D, 188, 23C"},
    {"L", "A3, 139, 13B, 13D, 13F, 141, 23D, 20A4"},
    {"$", "A4"},
    {"YEN", "A5"},
    {"|", "A6, 1C0"},
    {"(C)", "A9"},
    {"a", "AA, E0-E3, E5, 101, 103, 105, 1CE, 1DF, 1E1, 1FB, 201, 203, 227, 4D1, 4D3"},
    {"<<", "AB"},
    {"!", "AC, 1C3"},
    {"(R)", "AE"},
    {"+-", "B1"},
    {"^2", "B2"},
    {"^3", "B3"},
    {"u", "B5, F9-FB, 169, 16B, 16D, 16F, 171, 173, 1B0, 1D4, 1D6, 1D8, 1DA, 1DC, 215, 217"},
    {"P", "B6, DE, 1A4"},
    {"^1", "B9"},
    {">>", "BB"},
    {"1/4", "BC"},
    {"1/2", "BD"},
    {"3/4", "BE"},
    {"?", "BF, 2C0-2C1, 2E4, 203D"},
    {"A", "C0-C3, C5, 100, 102, 104, 1CD, 1DE, 1E0, 1FA, 200, 202, 226, 23A, 4D0, 4D2"},
    {"Ae", "C4"},
    {"AE", "C6, 1E2, 1FC, 4D4"},
    {"C", "C7, 106, 108, 10A, 10C, 186-187, 23B"},
    {"E", "C8-CB, 112, 114, 116, 118, 11A, 18E, 1A9, 204, 206, 228, 4D6"},
    {"I", "CC-CF, 128, 12A, 12C, 12E, 130, 197, 1CF, 208, 20A"},
    {"D", "D0, 10E, 110, 189-18A"},
    {"N", "D1, 143, 145, 147, 14A, 19D, 1F8"},
    {"O", "D2-D5, D8, 14C, 14E, 150, 1A0, 1D1, 1EA, 1EC, 20C, 20E, 22A, 22C, 22E, 230, 4E6"},
    {"Oe", "D6"},
    {"x", "D7, 2DF, 2E3, 353"},
    {"U", "D9-DB, 168, 16A, 16C, 16E, 170, 172, 1AF, 1B1, 1D3, 1D5, 1D7, 1D9, 1DB, 214, 216"},
    {"Ue", "DC"},
    {"ss", "DF"},
    {"ae", "E4, E6, 1E3, 1FD, 4D5"},
    {"e", "E8-EB, 113, 115, 117, 119, 11B, 18F-190, 1DD, 205, 207, 229, 4D7"},
    {"o", "F0, F2-F5, F8, 14D, 14F, 151, 1A1, 1D2, 1EB, 1ED, 20D, 20F, 22B, 22D, 22F, 231, 4E7"},
    {"n", "F1, 144, 146, 148-149, 14B, 19E, 1F9, 220, 235"},
    {"/", "F7, 337-338, 2041, 2044"},
    {"ue", "FC"},
    {"y", "FD, FF, 177, 1B4, 233, 2B8"},
    {"p", "FE, 1A5"},
    {"d", "10F, 111, 18B-18C, 221"},
    {"G", "11C, 11E, 120, 122, 193, 1E4, 1E6, 1F4"},
    {"g", "11D, 11F, 121, 123, 18D, 1E5, 1E7, 1F5"},
    {"H", "124, 126, 21E"},
    {"h", "125, 127, 21F, 2B0-2B1"},
    {"IJ", "132"},
    {"ij", "133"},
    {"J", "134"},
    {"j", "135, 1F0, 237, 2B2"},
    {"K", "136, 138, 198, 1E8"},
    {"k", "137, 199, 1E9"},
    {"l", "13A, 13C, 13E, 140, 142, 196, 19A, 234, 2E1"},
    {"R", "154, 156, 158, 1A6, 210, 212"},
    {"r", "155, 157, 159, 211, 213, 2B3-2B4, 2B6"},
    {"s", "15B, 15D, 15F, 161, 1A8, 219, 23F, 2E2"},
    {"T", "162, 164, 166, 1AC, 1AE, 21A, 23E"},
    {"t", "163, 165, 167, 1AB, 1AD, 21B, 236"},
    {"W", "174"},
    {"w", "175, 2B7"},
    {"b", "180, 182-185"},
    {"B", "181"},
    {"F", "191"},
    {"V", "194, 1B2"},
    {"hj", "195"},
    {"la", "19B"},
    {"m", "19C"},
    {"O-", "19F"},
    {"Q", "1A2"},
    {"q", "1A3"},
    {"3", "1B7-1BA, 1EE-1EF, 21C-21D"},
    {"2", "1BB"},
    {"5", "1BC-1BD"},
    {"ts", "1BE"},
    {"v", "1BF"},
    {"||", "1C1, 2016"},
    {"DZ", "1C4, 1F1"},
    {"Dz", "1C5, 1F2"},
    {"dz", "1C6, 1F3"},
    {"LJ", "1C7"},
    {"Lj", "1C8"},
    {"lj", "1C9"},
    {"NJ", "1CA"},
    {"Nj", "1CB"},
    {"nj", "1CC"},
    {"Hu", "1F6"},
    {"O/", "1FE"},
    {"o/", "1FF"},
    {"8", "222-223"},
    {"db", "238"},
    {"qp", "239"},
    {")", "2BE, 2D2, 309, 357"},
    {"(", "2BF, 2D3, 351"},
    {"_", "2CD, 320, 331-332, 35F"},
    {":", "2D0, 2F8, 205A"},
    {"+", "2D6, 31F"},
    {"=", "2ED, 333, 33F, 347, 2017"},
    {"..", "308, 324, 2025"},
    {"(inf)", "35A"},
    {";", "37E, 204F"},
    {"!!", "203C"},
    {"??", "2047"},
    {"?!", "2048"},
    {"!?", "2049"},
    {"%", "2052"},
};

// One past the highest code point of the table.
const int kTableEnd = 0x2123;

// Builds an array indexed by code point, with kTableEnd entries. Each entry starts null and gets
// the text of a row that lists it. For example, "2CE-2CF" in the "," row sets entries 0x2CE and
// 0x2CF to ",".
std::vector<const char*> build_lookup() {
  std::vector<const char*> lookup(kTableEnd, nullptr);
  for (const Row& row : kRows) {
    // Walks the list one item at a time until its terminating NUL. Each pass consumes one number
    // or one range, plus the separators that follow it.
    for (const char* p = row.code_points; *p;) {
      char* end = nullptr;
      // Base 16 reads as many hex digits as there are. end is left on the first other character: a
      // '-', a ',' or the NUL.
      const long first = std::strtol(p, &end, 16);
      long last = first;
      // A dash right after the number makes an inclusive range, with its end parsed after the
      // dash. Otherwise the item is the single code point first, as in "A9".
      if (*end == '-') last = std::strtol(end + 1, &end, 16);
      // The cp < kTableEnd test keeps every write inside the array. A range whose last value is
      // below its first writes nothing.
      for (long cp = first; cp <= last && cp < kTableEnd; ++cp) lookup[cp] = row.text;
      // Skipping the ", " separators lets the next strtol start on a digit. Without the skip,
      // strtol would parse nothing and leave end where it was, so the loop would never advance.
      p = end;
      while (*p == ',' || *p == ' ') ++p;
    }
  }
  // The entries point at the string literals of kRows, which have static storage. They stay valid
  // for the whole run.
  return lookup;
}

}  // namespace

const char* quen_transliteration(int code_point) {
  // The array is built on the first call only. Initialisation of a local static is thread-safe, so
  // concurrent first calls build it once.
  static const std::vector<const char*> lookup = build_lookup();
  // Out-of-range input is rejected before indexing. A negative value, or 0x2123 and above, returns
  // null.
  if (code_point < 0 || code_point >= kTableEnd) return nullptr;
  // This is also null for in-range code points that no row lists, such as 0x41 ('A').
  return lookup[code_point];
}
