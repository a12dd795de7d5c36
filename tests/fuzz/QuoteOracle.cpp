// The bounds on what the shader compiler quotes (CompilerQuotes.h), held to
// the real compiler: Wine's D3DX, under Wine, with its debug channels on as
// a user has them. Each case makes shader files near the bounds in data/
// under the working folder, and compiles them as the program does
// (CompileStage: the checks, the preprocessor's pass, the compile). Its
// judge, tests/fuzz/quote-oracle, reads what Wine writes to standard error.
// A line there longer than its threshold, or a compile that ends the
// process, is a finding.
//
//   quote_oracle.exe SEED FIRST COUNT
//   quote_oracle.exe --compile PATH     one source, as a case is compiled
//
// Case N of a seed is always the same files, so a finding can be made
// again on its own (COUNT 1). Before each case it writes
// "quote-oracle: case N" to standard error, and after it
// "quote-oracle: case N compiled", "... refused" (the program's checks
// said no) or "... failed" (the compiler said no).
//
// The cases mix what made the compiler quote too much before: words and
// lines near their bounds, stray bytes, form feeds and tabs around
// directives, backslashes that end lines inside strings, comments and
// directives, macros with # and ##, macros that make # lines and //, long
// struct names in a message that quotes two types, and includes.
#include "material/Shaders.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// The bounds that the cases are made near. Written here again, not taken
// from the program: the cases must not follow the program's own figures.
const size_t kWord = 128;
const size_t kLine = 384;

class Random {
public:
  explicit Random(uint64_t seed) : state_(seed) {}
  // splitmix64.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  size_t Below(size_t n) {
    return n == 0 ? 0 : static_cast<size_t>(Next() % n);
  }
  size_t Between(size_t low, size_t high) {
    return low + Below(high - low + 1);
  }
  bool Chance(unsigned percent) {
    return Below(100) < percent;
  }
  template <typename T, size_t N> const T &Pick(const T (&items)[N]) {
    return items[Below(N)];
  }

private:
  uint64_t state_;
};

// A length near a bound, short, just past it or far past: the checks
// refuse what is past, unless one of them is undone.
size_t Length(Random &random, size_t bound) {
  const size_t draw = random.Below(20);
  if (draw < 4)
    return random.Between(1, 12);
  if (draw < 6)
    return random.Between(bound + 1, bound + 2);
  if (draw < 9)
    return random.Between(bound * 2, bound * 3);
  return random.Between(bound - 16, bound);
}

std::string Word(Random &random, size_t length) {
  static const char kFirst[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_$";
  static const char kRest[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_$0123456789";
  std::string word;
  for (size_t i = 0; i < length; ++i)
    word +=
        i == 0 ? kFirst[random.Below(sizeof(kFirst) - 1)] : kRest[random.Below(sizeof(kRest) - 1)];
  return word;
}

std::string Splice(Random &random) {
  static const char *const kSplices[] = {"\\\n", "\\ \n", "\\\r\n", "\\\t \n", "?\?/\n"};
  return random.Pick(kSplices);
}

std::string Blank(Random &random) {
  static const char *const kBlanks[] = {" ", " ", "\t", "\f", "\v", "\r", "  ", ""};
  return random.Pick(kBlanks);
}

// A byte that a lexer may skip, or take for something: what once stood
// between #include and its name.
std::string Stray(Random &random) {
  static const char *const kStrays[] = {"!",  "\f", "\v", "\x01", "\x7f", "\xff",     "@", "`",
                                        "\\", "\"", "'",  "#",    "\x0b", "\xc3\xa9", "\0"};
  // A byte order mark, which the checks refuse anywhere, now and then.
  if (random.Chance(2))
    return "\xef\xbb\xbf";
  const std::string stray = random.Pick(kStrays);
  return stray.empty() ? std::string(1, '\0') : stray;
}

// Words and blanks of about `length` bytes, now and then a splice, a
// stray byte or a long word among them.
std::string Text(Random &random, size_t length) {
  std::string text;
  while (text.size() < length) {
    switch (random.Below(80)) {
    case 0:
    case 1:
      text += Splice(random);
      break;
    case 2:
    case 3:
      text += Stray(random);
      break;
    case 4:
      text += Word(random, Length(random, kWord));
      break;
    default: {
      // A blank after each, none empty: two words side by side are one.
      const std::string blank = Blank(random);
      text += Word(random, random.Between(1, 9)) + (blank.empty() ? " " : blank);
    }
    }
  }
  return text.substr(0, length);
}

std::string Number(Random &random) {
  std::string number = std::to_string(random.Between(1, 3));
  if (random.Chance(20))
    number = "65536";
  return number;
}

// One directive, its # and name with blanks or a stray byte around them.
std::string Directive(Random &random) {
  static const char *const kNames[] = {"error",   "include", "include", "line",  "pragma",
                                       "warning", "define",  "if",      "ifdef", "undef",
                                       "elif",    "else",    "endif",   ""};
  std::string name = random.Pick(kNames);
  if (random.Chance(10))
    name = Word(random, Length(random, kWord));
  std::string line =
      Blank(random) + "#" + Blank(random) + (random.Chance(10) ? Stray(random) : "") + name;
  const size_t room = Length(random, kLine);
  const size_t used = line.size() + 3;
  const size_t length = room > used ? room - used : 1;
  if (name == "include" || name == "line" || name.empty()) {
    const bool brackets = name == "include" && random.Chance(30);
    line += Blank(random) + (random.Chance(15) ? Stray(random) : "") +
            (name == "include" ? "" : Number(random) + " ") + (brackets ? "<" : "\"") +
            Text(random, length) + (brackets ? ">" : "\"");
  } else {
    line += Blank(random) + Text(random, length);
  }
  return line;
}

// A string or a comment whose line a backslash ends, and what follows it on
// the next line: what the reader of the text could take for part of it.
std::string Hiding(Random &random) {
  static const char *const kStarts[] = {"x = \"a",       "// a",  "/* a", "#error a",
                                        "#define A \"a", "#if 0", "'",    "x = \"a\\\\"};
  return std::string(random.Pick(kStarts)) + Text(random, random.Between(0, 20)) + Splice(random);
}

// Two struct types, each with a name near the word's bound, that one
// message quotes together, with arrays on them.
std::string TwoTypes(Random &random) {
  const size_t length = Length(random, kWord);
  const std::string a = "A" + Word(random, length - 1);
  const std::string b =
      "B" + Word(random, random.Chance(50) ? length - 1 : Length(random, kWord) - 1);
  std::string arraysA, arraysB;
  const size_t dimensions = random.Between(0, 10);
  for (size_t i = 0; i < dimensions; ++i) {
    // One of the two may be of the largest dimensions; both would hold the
    // compiler for good, copying one into the other.
    arraysA += "[" + Number(random) + "]";
    arraysB += "[" + std::to_string(random.Between(1, 2)) + "]";
  }
  return "struct " + a + " { float x; };\n" + (random.Chance(30) ? Hiding(random) : "") +
         "struct " + b + " { float2 y; };\nfloat4 main() : COLOR0 {\n" + a + " a" + arraysA +
         ";\n" + b + " b" + arraysB + ";\na = b;\nreturn 1; }\n";
}

// Macros that paste pieces into a word, and make # lines and comments.
std::string Macros(Random &random) {
  switch (random.Below(5)) {
  case 0: {
    const size_t pieces = random.Between(2, 9);
    std::string parameters, body, arguments;
    for (size_t i = 0; i < pieces; ++i) {
      parameters += (i ? ", p" : "p") + std::to_string(i);
      body += (i ? "##p" : "p") + std::to_string(i);
      arguments += (i ? ",\n" : "") + Word(random, Length(random, kWord / 2) + 1);
    }
    return "#define JOIN(" + parameters + ") " + body + "\nfloat4 main() : COLOR0 { return JOIN(" +
           arguments + "); }\n";
  }
  case 1:
    return "#define HH # 2\n#define NAME \"" + Text(random, Length(random, kLine) / 2) +
           "\"\nHH NAME" + (random.Chance(50) ? " NAME" : "") + "\n";
  case 2:
    // A line that the macros make "// \": the next line is no comment.
    return "#define CAT(a, b) a##b\nCAT(/, /) " + Splice(random) + "#define P(a, b) a##b\n" +
           "float4 main() : COLOR0 { return P(" + Word(random, Length(random, kWord / 2)) + ", " +
           Word(random, Length(random, kWord / 2)) + "); }\n";
  case 3:
    return "#define S(x) #x\n#define XS(x) S(x)\n#define H #\nH " + Number(random) + " XS(" +
           Text(random, Length(random, kLine)) + ")\n";
  default: {
    std::string chain = "typedef float T1[" + Number(random) + "];\n";
    const size_t count = random.Between(2, 11);
    for (size_t n = 2; n <= count; ++n)
      chain += "typedef T" + std::to_string(n - 1) + " T" + std::to_string(n) + "[1];\n";
    return chain + "float4 main() : COLOR0 { T" + std::to_string(count) + " v[1]; return v; }\n";
  }
  }
}

std::string Code(Random &random) {
  const std::string name = Word(random, Length(random, kWord));
  switch (random.Below(4)) {
  case 0:
    return "float4 main() : COLOR0 { return " + name + "; }\n";
  case 1:
    return "float " + name + ";\n";
  case 2:
    return "float4 main() : COLOR0 { float4 v = 1; return v." + name + "; }\n";
  default:
    return "float4 main() : COLOR0 { return float4(1, 1, 1, 1); }\n";
  }
}

// A few bytes of anything.
std::string Bytes(Random &random) {
  std::string bytes;
  for (size_t n = random.Between(1, 16); n > 0; --n)
    bytes += static_cast<char>(random.Below(256));
  return bytes;
}

std::string Lines(Random &random, size_t count, bool includes) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    switch (random.Below(includes ? 13 : 12)) {
    case 0:
    case 1:
    case 2:
      text += Directive(random) + "\n";
      break;
    case 3:
    case 4:
      text += Hiding(random) + (random.Chance(50) ? Directive(random) : Code(random)) + "\n";
      break;
    case 5:
    case 6:
      text += TwoTypes(random);
      break;
    case 7:
    case 8:
      text += Macros(random);
      break;
    case 9:
      text += Bytes(random) + "\n";
      break;
    case 10:
      text += Text(random, Length(random, kLine)) + "\n";
      break;
    case 12:
      text += random.Chance(50) ? "#include \"i1.hlsl\"\n" : "#include \"sub/i2.hlsl\"\n";
      break;
    default:
      text += Code(random);
    }
  }
  return text;
}

// One piece that the compiler can read without a syntax error before the
// message it is made for.
std::string Piece(Random &random) {
  switch (random.Below(4)) {
  case 0:
    return Directive(random) + "\n" + Code(random);
  case 1:
    return TwoTypes(random);
  case 2:
    return Macros(random);
  default:
    return Code(random);
  }
}

// Changes a few bytes of the text: one put in, one taken out, a piece
// doubled.
void Mutate(Random &random, std::string *text) {
  for (size_t n = random.Between(1, 3); n > 0 && !text->empty(); --n) {
    const size_t at = random.Below(text->size());
    switch (random.Below(4)) {
    case 0:
      text->insert(at, Stray(random));
      break;
    case 1:
      text->erase(at, 1);
      break;
    case 2:
      text->insert(at, Splice(random));
      break;
    default: {
      const size_t length = random.Between(1, 64);
      text->insert(at, text->substr(at, length));
    }
    }
  }
}

// The files of a case: the source, and two that it may include, beside it
// and in a folder below. The source's folder is data/ or, now and then, a
// deep one, so that its path, which starts every line of the listing, is
// near the path's bound (384 bytes).
struct Case {
  std::string folder;
  std::vector<std::pair<std::string, std::string>> files;
  std::string Source() const {
    return folder + "/s.hlsl";
  }
};

Case Make(uint64_t seed, uint64_t number) {
  Random random(seed * 0x100000001B3ull ^ (number + 1) * 0x9E3779B97F4A7C15ull);
  Case made;
  made.folder = "data";
  if (random.Chance(30)) {
    const size_t length = random.Between(360, 384) - std::string("/s.hlsl").size();
    while (made.folder.size() + 61 < length)
      made.folder += "/" + std::string(60, 'f');
    made.folder += "/" + std::string(length - made.folder.size() - 1, 'g');
  }
  // Half the cases are one piece alone, which the compiler reads to its
  // end: a syntax error before a message can keep it from being written.
  made.files.push_back({made.Source(), random.Chance(50)
                                           ? Piece(random)
                                           : Lines(random, random.Between(1, 4), true)});
  made.files.push_back({made.folder + "/i1.hlsl", Lines(random, random.Between(1, 4), false)});
  made.files.push_back({made.folder + "/sub/i2.hlsl", Lines(random, random.Between(1, 3), false)});
  for (auto &file : made.files)
    if (random.Chance(40))
      Mutate(random, &file.second);
  return made;
}

// Makes the folders of a path, as far as they go, of any length.
void MakeFolders(const std::string &path) {
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
    CreateDirectoryW(LongWidePath(path.substr(0, slash)).c_str(), nullptr);
}

bool Write(const std::string &path, const std::string &bytes) {
  std::FILE *file = _wfopen(LongWidePath(path).c_str(), L"wb");
  if (file == nullptr)
    return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// A compile that ends the process ends it at once, said on standard error,
// without Wine's debugger and its dialog.
LONG WINAPI Crashed(EXCEPTION_POINTERS *exception) {
  std::fprintf(stderr, "quote-oracle: the compile raised exception 0x%08lx\n",
               static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode));
  std::fflush(stderr);
  ExitProcess(3);
}

} // namespace

// Compiles one stage's source as a case is compiled: a finding's files,
// or a text made by hand, again.
int CompileOne(const std::string &path) {
  CompiledStage compiled;
  const bool built = CompileStage(ShaderStage::kFragment, path, &compiled);
  std::fprintf(stderr, "quote-oracle: %s %s\n", path.c_str(),
               built ? "compiled" : FailureText(ShaderStage::kFragment, path, compiled).c_str());
  return 0;
}

int main(int argc, char **argv) {
  SetUnhandledExceptionFilter(Crashed);
  if (argc == 3 && std::string(argv[1]) == "--compile")
    return CompileOne(argv[2]);
  if (argc != 4) {
    std::fprintf(stderr, "usage: quote_oracle.exe SEED FIRST COUNT\n"
                         "       quote_oracle.exe --compile PATH\n");
    return 2;
  }
  const uint64_t seed = std::strtoull(argv[1], nullptr, 10);
  const uint64_t first = std::strtoull(argv[2], nullptr, 10);
  const uint64_t count = std::strtoull(argv[3], nullptr, 10);
  for (uint64_t number = first; number < first + count; ++number) {
    const Case made = Make(seed, number);
    for (const auto &file : made.files) {
      MakeFolders(file.first);
      if (!Write(file.first, file.second)) {
        std::fprintf(stderr, "quote-oracle: cannot write %s\n", file.first.c_str());
        return 1;
      }
    }
    std::fprintf(stderr, "quote-oracle: case %llu\n", static_cast<unsigned long long>(number));
    std::fflush(stderr);
    const ShaderStage stage = number % 4 == 3 ? ShaderStage::kVertex : ShaderStage::kFragment;
    CompiledStage compiled;
    const bool built = CompileStage(stage, made.Source(), &compiled);
    const bool refused = compiled.source == FileState::kRefused || !compiled.readRefusal.empty();
    // What the checks said, cut short: whatever it is, it is no listing line.
    std::string why =
        compiled.source == FileState::kRefused ? compiled.sourceFileRefusal : compiled.readRefusal;
    for (char &c : why)
      if (c == '\n' || c == '\r')
        c = ' ';
    std::fprintf(stderr, "quote-oracle: case %llu %s%s%.80s\n",
                 static_cast<unsigned long long>(number),
                 built     ? "compiled"
                 : refused ? "refused"
                           : "failed",
                 refused ? ": " : "", why.c_str());
    std::fflush(stderr);
  }
  return 0;
}
