// A libFuzzer target over the files that a shader stage's compile reads
// (sources/StageSources.h), built natively as it ships.
//
// Each input is a folder of shader files, which the fuzzer writes into a
// folder of its own. The files come each after a line "--- PATH"; the
// first, with no such line, is the source, data/s.hlsl. The folder also
// holds a file past its cap, a pipe and a folder, which includes may name.
// Names of every form are tried: slashes of both kinds, .., from a root,
// of a drive, of the long form, empty.
//
// The compile is played as the platform's compiler plays it. The source is
// opened through the handler (as Wine's compiler does) or not (as
// Windows' does), by the input's first byte. Then each #include of each
// file is given, depth first, until the handler refuses one. Each compile
// is played twice, as the preprocessor's pass and then the compile's, with
// the files changed on disk between them.
//
// It fails when:
//   - a file is given that the rules refuse (not a file on disk, past its
//     cap, or not UTF-8 without a mark);
//   - a compile is given more than its caps;
//   - the second pass is given other bytes, or refused otherwise;
//   - a file asked for is not among those the stage read;
//   - a file is looked for elsewhere than the include rule says (worked out
//     here again, apart from the code under test);
//   - a refusal's text would not fit a box.
// Every file given is also read as the preprocessor's text
// (CompilerQuotes.h), under the sanitizers.

#include "FuzzFolder.h"
#include "sources/CompilerQuotes.h"
#include "sources/StageSources.h"
#include "stack/ProgramsStack.h"
#include "text/BoxText.h"
#include "text/Utf8.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

namespace {

const char kSource[] = "data/s.hlsl";
const char *const kPastItsCap = "data/Huge.hlsl";
const char *const kPipe = "data/Pipe.hlsl";
const char *const kFolder = "data/Folder.hlsl";

[[noreturn]] void Fail(const std::string &why, const std::string &more = "") {
  std::fprintf(stderr, "sources fuzzer: %s\n%s\n", why.c_str(), more.substr(0, 2000).c_str());
  std::abort();
}

// The include rule, said again: beside the includer, unless the name says
// its own place from a root.
std::string Expected(const std::string &includer, const std::string &name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
    return name;
  if (name.size() >= 2 && name[1] == ':')
    return name;
  size_t cut = includer.size();
  while (cut > 0 && includer[cut - 1] != '/' && includer[cut - 1] != '\\')
    --cut;
  return includer.substr(0, cut) + name;
}

// The names that a file includes, in order, as a preprocessor reads its
// lines: #include "name" or #include <name>.
std::vector<std::string> Includes(const char *bytes, size_t size) {
  std::vector<std::string> names;
  // A view, not a copy: a file is read once for each time that it is opened.
  const std::string_view text(bytes, size);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    size_t at = text.find_first_not_of(" \t", start);
    if (at < end && text.compare(at, 8, "#include") == 0) {
      at = text.find_first_not_of(" \t", at + 8);
      if (at < end && (text[at] == '"' || text[at] == '<')) {
        const char close = text[at] == '"' ? '"' : '>';
        const size_t stop = text.find(close, at + 1);
        // The compiler hands a name on as a C string: to its first zero.
        if (stop < end)
          names.push_back(std::string(text.substr(at + 1, stop - at - 1)).c_str());
      }
    }
    start = end + 1;
  }
  return names;
}

// What the compiler is to be given of a file's bytes, worked out here
// again: UTF-8 without its mark, or UTF-16 of either order, by its mark, as
// UTF-8, each unit that is no character (an unpaired surrogate, a byte left
// over) as U+FFFD.
std::string AsGiven(const std::string &file) {
  if (file.compare(0, 3, "\xEF\xBB\xBF") == 0)
    return file.substr(3);
  const bool little = file.compare(0, 2, "\xFF\xFE") == 0;
  if (!little && file.compare(0, 2, "\xFE\xFF") != 0)
    return file;
  std::vector<unsigned> units;
  for (size_t at = 2; at < file.size(); at += 2) {
    if (at + 1 == file.size()) {
      units.push_back(0xFFFD);
      break;
    }
    const unsigned a = static_cast<unsigned char>(file[at]);
    const unsigned b = static_cast<unsigned char>(file[at + 1]);
    units.push_back(little ? b * 256 + a : a * 256 + b);
  }
  std::string text;
  for (size_t i = 0; i < units.size(); ++i) {
    unsigned code = units[i];
    const bool high = code >= 0xD800 && code < 0xDC00;
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
      code = 0x10000 + (code - 0xD800) * 1024 + (units[++i] - 0xDC00);
    else if (code >= 0xD800 && code < 0xE000)
      code = 0xFFFD;
    const int extra = code < 0x80 ? 0 : code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
    static const unsigned char kLead[] = {0x00, 0xC0, 0xE0, 0xF0};
    text += static_cast<char>(kLead[extra] | (code >> (6 * extra)));
    for (int shift = extra - 1; shift >= 0; --shift)
      text += static_cast<char>(0x80 | ((code >> (6 * shift)) & 0x3F));
  }
  return text;
}

// A font of every width from 3 to 16 pixels, and rows of 13.
int FuzzFontWidth(const char *character, size_t, void *) {
  return 3 + static_cast<unsigned char>(character[0]) % 14;
}

// The refusal's box: as tall as the box may be, no run wider than a row.
void CheckBox(const std::string &text) {
  const std::string box = LayOutForABox(text, {FuzzFontWidth, nullptr, 13});
  int lines = 1;
  size_t run = 0;
  for (size_t at = 0; at < box.size(); at += Utf8CharacterLength(box, at)) {
    const unsigned char byte = static_cast<unsigned char>(box[at]);
    if (byte == '\n') {
      ++lines;
      run = 0;
    } else if (byte < 0x20 || byte == 0x7F) {
      Fail("a control character in a box", box);
    } else {
      run = byte == ' ' ? 0 : run + FuzzFontWidth(&box[at], 1, nullptr);
      if (run > static_cast<size_t>(kBoxRowWidth))
        Fail("a run of a box wider than its row", box);
    }
  }
  if (lines * 13 > kBoxTextHeight)
    Fail("a box of " + std::to_string(lines) + " lines", box);
}

// The bytes of a file, or none.
std::string ReadWhole(const std::string &path) {
  std::string bytes;
  if (std::FILE *file = std::fopen(path.c_str(), "rb")) {
    char piece[65536];
    for (size_t got; (got = std::fread(piece, 1, sizeof piece, file)) > 0;)
      bytes.append(piece, got);
    std::fclose(file);
  }
  return bytes;
}

// A file of the fuzzer's own folder, whose bytes it knows: not one named
// from a root or above the folder, which may be any file of the machine's.
bool InTheFolder(const std::string &path) {
  return !path.empty() && path[0] != '/' && path.find("..") == std::string::npos &&
         path.find(':') == std::string::npos;
}

struct Compile {
  StageSources sources{kSource};
  bool wine = true;
  size_t given = 0;
  size_t opens = 0;
  std::vector<std::string> asked;
  bool refused = false;
  // What each open of this pass was given, and how many of them are
  // checked against the disk: in the second pass, after the files changed
  // there, none.
  std::vector<std::string> givenBytes;
  size_t onDiskChecked = static_cast<size_t>(-1);
  // The files read as the preprocessor's text.
  std::set<std::string> scanned;

  void BeginPass() {
    sources.BeginPass();
    given = opens = 0;
    asked.clear();
    refused = false;
    givenBytes.clear();
  }

  // Opens `name` as included by `includer` (whose bytes are `parent`), and
  // what it includes after it; false once one is refused. Wine's compiler
  // gives no parent for what the source includes.
  bool Open(const std::string &name, const std::string &includer, const void *parent) {
    const std::string path =
        parent || opens > 0 || name != kSource ? Expected(includer, name) : std::string(kSource);
    asked.push_back(path);
    size_t size = 0;
    const char *bytes = sources.Open(name.c_str(), parent, &size);
    if (!bytes) {
      if (sources.Refusal().empty())
        Fail("a refusal that says nothing, of " + path);
      refused = true;
      return false;
    }
    ++opens;
    given += size;
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<size_t>(status.st_size) > kShaderFileCap)
      Fail("given a file that the rules refuse: " + path);
    givenBytes.emplace_back(bytes, size);
    if (InTheFolder(path) && givenBytes.size() <= onDiskChecked) {
      const std::string onDisk = AsGiven(ReadWhole(path));
      if (onDisk.size() != size || std::memcmp(onDisk.data(), bytes, size) != 0)
        Fail("given other bytes than the file's: " + path);
      if (std::string_view(bytes, size).find("\xEF\xBB\xBF") != std::string_view::npos)
        Fail("given a file with a byte order mark in it: " + path);
    }
    // Once a file: a file that includes itself is given 256 times a pass.
    if (givenBytes.size() <= onDiskChecked && scanned.insert(path).second) {
      const std::string expanded = LongQuoteInExpanded(path, givenBytes.back());
      if (!expanded.empty())
        CheckBox(expanded);
    }
    if (given > kStageReadCap || opens > kStageOpenCap)
      Fail("a compile given more than its caps");
    const void *asParent = wine && opens == 1 && path == kSource ? nullptr : bytes;
    for (const std::string &included : Includes(bytes, size))
      if (!Open(included, path, asParent))
        break;
    sources.Close(bytes);
    return !refused;
  }
};

void WriteFile(const std::string &path, const std::string &bytes) {
  // Folders on the way, as far as they can be made; a name that cannot be
  // written is a file that is not there.
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0700);
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (file) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
}

void CompileOnce(const std::string &text) {
  // The folder of this input: data/ with what it must not read (made once),
  // and the input's files, in place of the last input's.
  std::error_code error;
  for (const char *folder : {".", "data"})
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().lexically_normal().string();
      if (name != "data" && name != kPastItsCap && name != kPipe && name != kFolder)
        std::filesystem::remove_all(entry.path(), error);
    }
  const bool throughTheHandler = text.empty() || (text[0] & 1);
  std::string path = kSource, bytes;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find("\n--- ", start);
    bytes = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Only into the folder, and over nothing that it holds for the rules.
    if (InTheFolder(path) && path != kPastItsCap && path != kPipe && path != kFolder)
      WriteFile(path, bytes);
    if (end == std::string::npos)
      break;
    const size_t nameEnd = text.find('\n', end + 5);
    path =
        text.substr(end + 5, nameEnd == std::string::npos ? std::string::npos : nameEnd - end - 5);
    if (nameEnd == std::string::npos)
      break;
    start = nameEnd + 1;
  }

  Compile compile;
  compile.wine = throughTheHandler;
  // Windows' compiler reads the source itself: only its includes are asked
  // for, from a parent that the handler never gave.
  const std::string source = ReadWhole(kSource);
  auto pass = [&] {
    if (throughTheHandler) {
      compile.Open(kSource, kSource, nullptr);
      return;
    }
    compile.asked.push_back(kSource);
    for (const std::string &included : Includes(source.data(), source.size()))
      if (!compile.Open(included, kSource, source.data()))
        break;
  };
  pass();
  const std::vector<std::string> first = compile.givenBytes;
  const std::string firstRefusal = compile.sources.Refusal();
  for (const StampedFile &file : compile.sources.Files())
    if (InTheFolder(file.path) && file.stamp.onDisk && file.path != kPastItsCap)
      WriteFile(file.path, "changed");
  compile.BeginPass();
  compile.onDiskChecked = 0;
  pass();
  if (compile.givenBytes != first)
    Fail("the second pass was given other bytes than the first");
  if (compile.sources.Refusal() != firstRefusal)
    Fail("the second pass was refused otherwise", compile.sources.Refusal());
  for (const std::string &asked : compile.asked) {
    bool listed = false;
    for (const StampedFile &file : compile.sources.Files())
      listed = listed || file.path == asked;
    if (!listed)
      Fail("a file asked for and not listed: " + asked);
  }
  if (compile.sources.Files().empty() || compile.sources.Files()[0].path != kSource)
    Fail("the source is not the first file listed");
  if (!compile.sources.Refusal().empty())
    CheckBox("DirectX failed to compiled the fragment shader from the file data/s.hlsl:\n" +
             compile.sources.Refusal());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  EnterFuzzFolder("mygame-sources");
  if (mkdir("data", 0700) != 0 || mkfifo(kPipe, 0600) != 0 || mkdir(kFolder, 0700) != 0)
    Fail("no folder to run in");
  std::FILE *huge = std::fopen(kPastItsCap, "wb");
  if (!huge || ftruncate(fileno(huge), 2 * kShaderFileCap) != 0 || std::fclose(huge) != 0)
    Fail("no file past its cap");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string input(reinterpret_cast<const char *>(data), size);
  // As the watcher's thread compiles.
  if (!OnTheProgramsStack([&] { CompileOnce(input); }))
    Fail("no thread with the program's stack");
  return 0;
}

// Now and then a long input: an #include line of the input repeated many
// times, or a file that includes itself, which mutation one byte at a time
// would not build.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize,
                                          unsigned int seed) {
  std::mt19937 random(seed);
  if (random() % 4 != 0)
    return LLVMFuzzerMutate(data, size, maxSize);
  const std::string text(reinterpret_cast<const char *>(data), size);
  const size_t line = text.find("#include");
  std::string piece = line == std::string::npos
                          ? std::string("#include \"s.hlsl\"\n")
                          : text.substr(line, text.find('\n', line) - line) + "\n";
  std::string longer = text;
  const size_t times = 1 + random() % 400;
  for (size_t i = 0; i < times && longer.size() + piece.size() <= maxSize; ++i)
    longer.insert(line == std::string::npos ? longer.size() : line, piece);
  std::memcpy(data, longer.data(), longer.size());
  return longer.size();
}
