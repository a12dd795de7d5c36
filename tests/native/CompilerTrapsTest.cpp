#include "sources/CompilerTraps.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TrapCase {
  const char *name;
  std::string text;
  std::string refused; // the whole refusal, or empty when the text is given
};

class CompilerTrapTest : public ::testing::TestWithParam<TrapCase> {};

// What ended Wine's compiler, each found by the quote oracle, and what is
// like it but harmless.
TEST_P(CompilerTrapTest, IsRefusedWithItsLine) {
  EXPECT_EQ(CompilerTrapInFile("data/a.hlsl", GetParam().text), GetParam().refused);
}

const std::string kDefine = "#define P(b) b\n";
const std::string kCannot = ", which Wine's compiler cannot take";

INSTANTIATE_TEST_SUITE_P(
    Traps, CompilerTrapTest,
    ::testing::Values(
        TrapCase{"AZeroByte", std::string("float x;\n\n#include \"\0\"\n", 23),
                 "data/a.hlsl:3: a zero byte" + kCannot},
        TrapCase{"AnUndefInItsArguments", kDefine + "P(x\n#undef P\n)",
                 "data/a.hlsl:3: a #undef of P inside P's own arguments" + kCannot},
        TrapCase{"ADefineInItsArguments", kDefine + "P(x\n#define P(c) c\n)",
                 "data/a.hlsl:3: a #define of P inside P's own arguments" + kCannot},
        // The arguments of the outermost, through nested ones and parentheses.
        TrapCase{"InsideAnother", kDefine + "#define R(b) b\nP(R(x)\n#undef P\n)",
                 "data/a.hlsl:4: a #undef of P inside P's own arguments" + kCannot},
        TrapCase{"InsideParentheses", kDefine + "P((x\n  #  undef P\n))",
                 "data/a.hlsl:3: a #undef of P inside P's own arguments" + kCannot},
        // A comment between the name and its parenthesis, one that closes
        // a parenthesis in a reading of every byte, one before the #.
        TrapCase{"AfterAComment", kDefine + "P /**/ (x\n#undef P\n)",
                 "data/a.hlsl:3: a #undef of P inside P's own arguments" + kCannot},
        TrapCase{"WithAParenthesisInAComment", kDefine + "P(x /* ) */\n#undef P\n)",
                 "data/a.hlsl:3: a #undef of P inside P's own arguments" + kCannot},
        TrapCase{"AfterACommentOnItsLine", kDefine + "P(x\n/**/#undef P\n)",
                 "data/a.hlsl:3: a #undef of P inside P's own arguments" + kCannot},
        // A comment that a C lexer goes on past its line's end, where
        // another lexer may not: every byte is read too.
        TrapCase{"AfterACommentsBackslash", kDefine + "// a \\\nP(x\n#undef P\n)",
                 "data/a.hlsl:4: a #undef of P inside P's own arguments" + kCannot},
        TrapCase{"AnIncludeInArguments", kDefine + "P(x\n#include \"u.hlsl\"\n)",
                 "data/a.hlsl:3: an #include inside the arguments of P" + kCannot},
        TrapCase{"AFileThatEndsInArguments", kDefine + "P(x,\n",
                 "data/a.hlsl: it ends inside the arguments of P" + kCannot},
        // Like them, and harmless.
        TrapCase{"AnUndefAfterItsArguments", kDefine + "P(x\n)\n#undef P\n", ""},
        TrapCase{"AnotherMacroInItsArguments", kDefine + "P(x\n#define Q 1\n#undef Q\n)", ""},
        TrapCase{"ConditionsInArguments", kDefine + "P(x,\n#if 1\ny\n#endif\n)", ""},
        TrapCase{"ADirectiveInAFunctionsParameters",
                 "float4 main(\n#ifdef A\nfloat a : A,\n#endif\nfloat b : B) : COLOR { return b; }",
                 ""},
        TrapCase{"ACommentsParenthesisBeforeAnInclude", "// see lerp(a\n#include \"u.hlsl\"\n", ""},
        TrapCase{"ACommentsParenthesisAtTheEnd", "float x; // (a\n/* (b */", ""},
        TrapCase{"AStringsParenthesis", "x = \"P(\";\n#include \"u.hlsl\"\n", ""},
        // A parenthesis in a directive's own line opens nothing.
        TrapCase{"AParenthesisInADirective", "#define Q(a) (a\n#undef Q\n", ""}),
    CaseName<TrapCase>);

} // namespace
