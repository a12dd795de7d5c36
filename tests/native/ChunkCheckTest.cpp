/*
 * Feeds precompiled Lua chunks to the chunk check and to the material run, and pins down which are
 * refused, in what words, and which are read in full. Most chunks are built by hand: a small
 * correct function is altered by a row's lambda, written out as bytes and handed to the fixture as
 * the material's text. A refused chunk is judged by parts of the message, an accepted one by an
 * empty result and the paths left in fields_. Other chunks are compiled from Lua source, and these
 * also go through the chunk model and back. The material's text has to be set before Run or
 * Refused is called.
 */
#include "sandbox/ChunkCheck.h"
#include "SandboxFixture.h"
#include "chunks/Chunk.h"
#include "support/CaseName.h"

#include <functional>

namespace {

// return { vs_path = "data/v.hlsl", ps_path = "data/p.hlsl" }, as luac would
// write it; each row below changes one thing in it.
ChunkFunction ValidMaterial() {
  ChunkFunction main;
  // Registers 0 to 2. The code uses only R0, for the table, so rows can put their own values in R1
  // and R2 and still fit.
  main.stack = 3;
  // The order matters: rows name these constants by index, 0 to 3, so constant 4 is the first one
  // outside the table.
  main.constants = {ChunkConstant::Text("vs_path"), ChunkConstant::Text("data/v.hlsl"),
                    ChunkConstant::Text("ps_path"), ChunkConstant::Text("data/p.hlsl")};
  // RKASK marks an operand as a constant instead of a register. A RETURN's B is the count of
  // values plus one: 2 returns the table in R0, and 1 returns nothing. The second RETURN is never
  // reached, but luac ends each function with one.
  main.code = {Abc(OP_NEWTABLE, 0, 0, 2), Abc(OP_SETTABLE, 0, RKASK(0), RKASK(1)),
               Abc(OP_SETTABLE, 0, RKASK(2), RKASK(3)), Abc(OP_RETURN, 0, 2, 0),
               Abc(OP_RETURN, 0, 1, 0)};
  return main;
}

// Chunks read through the program's material run.
using ChunkCheckTest = SandboxFixture;

// Where a row adds instructions: before the table is returned.
const size_t kBeforeTheReturn = 3;

// What is inserted starts at index 3, and the two returns move down behind it. Rows that replace
// code[3], the return of the table, therefore don't insert first. The function needs at least
// three instructions already, or the position would lie past the end.
void Insert(ChunkFunction &f, std::vector<Instruction> instructions) {
  f.code.insert(f.code.begin() + kBeforeTheReturn, instructions.begin(), instructions.end());
}

// The smallest function that can be nested in another without breaking a rule itself.
ChunkFunction Returning() {
  ChunkFunction f;
  // A new ChunkFunction starts with one upvalue. Left in, it would have to be found in the parent,
  // and a chain of these functions would be refused for its captures instead of for what the row
  // is about.
  f.upvalues.clear();
  f.code = {Abc(OP_RETURN, 0, 1, 0)};
  return f;
}

// One way to break the valid material. The message is searched for the row's reason, so a row
// should break a single rule: with two broken, the text could name the other one.
struct DamageCase {
  const char *name;
  std::function<void(ChunkFunction &)> damage;
  const char *why; // a part of the box's text
};

// Adds only the parameter interface, since SandboxFixture is already a test fixture; TestWithParam
// would bring in a second Test base.
class DamagedChunkTest : public SandboxFixture, public ::testing::WithParamInterface<DamageCase> {};

// Both parts must be in the same text: the heading that all damaged chunks share, and the row's
// own reason. The last two rows are caught while the chunk runs, and they must give the same
// heading.
TEST_P(DamagedChunkTest, IsRefusedAndSaysWhy) {
  // Built anew for each row, so no damage carries over to the next.
  ChunkFunction main = ValidMaterial();
  GetParam().damage(main);
  UseMaterialText(ChunkWriter::Write(main));

  const std::string text = Refused();
  EXPECT_NE(text.find("damaged precompiled chunk"), std::string::npos) << text;
  EXPECT_NE(text.find(GetParam().why), std::string::npos) << text;
}

// Many operands hold a count plus one, and the check has to add it to the first register. A CALL
// at R1 with B of 3 passes two arguments, in R2 and R3, and R3 is past the frame of three. With C
// of 4 it leaves three results, in R1 to R3. LOADNIL counts the registers after its first, so 1
// and 2 also reach R3. Messages number instructions from 1: code[1] is instruction 2.
INSTANTIATE_TEST_SUITE_P(
    Rules, DamagedChunkTest,
    ::testing::Values(
        DamageCase{"RegisterBeyondTheFrame",
                   [](ChunkFunction &f) { f.code[1] = Abc(OP_SETTABLE, 5, RKASK(0), RKASK(1)); },
                   "instruction 2 (SETTABLE): register 5 beyond the function's 3"},
        // Every register an instruction reaches, by its own fields or by a
        // count that the machine adds to them.
        DamageCase{"LoadNilPastTheFrame",
                   [](ChunkFunction &f) { Insert(f, {Abc(OP_LOADNIL, 1, 2, 0)}); },
                   "(LOADNIL): register 3 beyond the function's 3"},
        DamageCase{"SelfsSecondRegisterPastTheFrame",
                   [](ChunkFunction &f) { Insert(f, {Abc(OP_SELF, 2, 0, RKASK(0))}); },
                   "(SELF): register 3 beyond the function's 3"},
        DamageCase{"CallArgumentsPastTheFrame",
                   [](ChunkFunction &f) { Insert(f, {Abc(OP_CALL, 1, 3, 1)}); },
                   "(CALL): register 3 beyond the function's 3"},
        DamageCase{"CallResultsPastTheFrame",
                   [](ChunkFunction &f) { Insert(f, {Abc(OP_CALL, 1, 1, 4)}); },
                   "(CALL): register 3 beyond the function's 3"},
        DamageCase{"TailCallArgumentsPastTheFrame",
                   [](ChunkFunction &f) { Insert(f, {Abc(OP_TAILCALL, 1, 3, 0), Abc(OP_RETURN, 1, 0, 0)}); },
                   "(TAILCALL): register 3 beyond the function's 3"},
        DamageCase{"GenericForCallPastTheFrame",
                   [](ChunkFunction &f) {
                     // TFORCALL copies the iterator, its state and its control value to the three
                     // registers from A + 3. With A of 1 these are R4, R5 and R6, and a frame of
                     // six ends at R5. The one result, in R4, would fit.
                     f.stack = 6;
                     // The TFORLOOP is there so that the pairing rule holds and only the register
                     // is wrong. Its -2 leads back to the TFORCALL.
                     Insert(f, {Abc(OP_TFORCALL, 1, 0, 1), AsBx(OP_TFORLOOP, 3, -2)});
                   },
                   "(TFORCALL): register 6 beyond the function's 6"},
        DamageCase{"GenericForResultsPastTheFrame",
                   [](ChunkFunction &f) {
                     // Here the three copies fit, in R3 to R5, but five results from R3 on reach
                     // R7, one past a frame of seven.
                     f.stack = 7;
                     Insert(f, {Abc(OP_TFORCALL, 0, 0, 5), AsBx(OP_TFORLOOP, 2, -2)});
                   },
                   "(TFORCALL): register 7 beyond the function's 7"},
        DamageCase{"GenericForLoopPastTheFrame",
                   [](ChunkFunction &f) { Insert(f, {AsBx(OP_TFORLOOP, 2, -1)}); },
                   "(TFORLOOP): register 3 beyond the function's 3"},
        DamageCase{"NumericLoopPastTheFrame",
                   [](ChunkFunction &f) { Insert(f, {AsBx(OP_FORLOOP, 0, -1)}); },
                   "(FORLOOP): register 3 beyond the function's 3"},
        DamageCase{"NumericLoopPreparedPastTheFrame",
                   [](ChunkFunction &f) { Insert(f, {AsBx(OP_FORPREP, 1, 0)}); },
                   "(FORPREP): register 3 beyond the function's 3"},
        DamageCase{"JumpClosingPastTheFrame",
                   [](ChunkFunction &f) { Insert(f, {AsBx(OP_JMP, 4, 0)}); },
                   "(JMP): register 3 beyond the function's 3"},
        DamageCase{"VarargsPastTheFrame",
                   [](ChunkFunction &f) { Insert(f, {Abc(OP_VARARG, 1, 4, 0)}); },
                   "(VARARG): register 3 beyond the function's 3"},
        DamageCase{"JoinPastTheFrame",
                   [](ChunkFunction &f) { Insert(f, {Abc(OP_CONCAT, 1, 1, 3)}); },
                   "(CONCAT): register 3 beyond the function's 3"},
        DamageCase{"ArithmeticOfAConstantBeyondTheTable",
                   [](ChunkFunction &f) { Insert(f, {Abc(OP_ADD, 1, RKASK(4), 0)}); },
                   "(ADD): constant 4 beyond the function's 4"},
        DamageCase{"LoadKOfAConstantBeyondTheTable",
                   [](ChunkFunction &f) { Insert(f, {Abx(OP_LOADK, 1, 4)}); },
                   "(LOADK): constant 4 beyond the function's 4"},
        DamageCase{"UpvalueSetBeyondTheFunctions",
                   [](ChunkFunction &f) { Insert(f, {Abc(OP_SETUPVAL, 1, 1, 0)}); },
                   "(SETUPVAL): upvalue 1 beyond the function's 1"},
        DamageCase{"TableUpvalueSetBeyondTheFunctions",
                   [](ChunkFunction &f) { Insert(f, {Abc(OP_SETTABUP, 1, RKASK(0), 0)}); },
                   "(SETTABUP): upvalue 1 beyond the function's 1"},
        DamageCase{"MoreParametersThanRegisters", [](ChunkFunction &f) { f.parameters = 4; },
                   "a function has more parameters than registers"},
        DamageCase{"ATableTooLargeForAnInt",
                   [](ChunkFunction &f) { f.code[0] = Abc(OP_NEWTABLE, 0, 0x1FF, 2); },
                   "(NEWTABLE): a table too large"},
        DamageCase{"AListBlockOutOfRange",
                   [](ChunkFunction &f) { Insert(f, {Abc(OP_SETLIST, 0, 1, 0), Ax(OP_EXTRAARG, 0)}); },
                   "(SETLIST): a list block out of range"},
        DamageCase{"ConstantBeyondTheTable",
                   [](ChunkFunction &f) { f.code[1] = Abc(OP_SETTABLE, 0, RKASK(9), RKASK(1)); },
                   "constant 9 beyond the function's 4"},
        DamageCase{"UpvalueBeyondTheFunctions",
                   [](ChunkFunction &f) { Insert(f, {Abc(OP_GETTABUP, 1, 3, RKASK(0))}); },
                   "upvalue 3 beyond the function's 1"},
        DamageCase{"FunctionThatIsNotThere",
                   [](ChunkFunction &f) { Insert(f, {Abx(OP_CLOSURE, 1, 0)}); },
                   "(CLOSURE): a function that is not there"},
        DamageCase{"JumpForwardOutOfTheFunction",
                   [](ChunkFunction &f) { Insert(f, {AsBx(OP_JMP, 0, 100000)}); },
                   "(JMP): a jump out of the function"},
        DamageCase{"JumpBackOutOfTheFunction",
                   [](ChunkFunction &f) { Insert(f, {AsBx(OP_JMP, 0, -100)}); },
                   "(JMP): a jump out of the function"},
        DamageCase{"ComparisonWithoutItsJump",
                   [](ChunkFunction &f) { Insert(f, {Abc(OP_EQ, 0, RKASK(0), RKASK(1))}); },
                   "(EQ): not followed by JMP"},
        DamageCase{"TestWithoutItsJump",
                   [](ChunkFunction &f) { Insert(f, {Abc(OP_TEST, 0, 0, 1)}); },
                   "(TEST): not followed by JMP"},
        DamageCase{"LoadKxWithoutItsExtraArg",
                   [](ChunkFunction &f) { Insert(f, {Abc(OP_LOADKX, 1, 0, 0)}); },
                   "(LOADKX): not followed by EXTRAARG"},
        DamageCase{"LoadKxOfAConstantBeyondTheTable",
                   [](ChunkFunction &f) {
                     // LOADKX takes its constant's index from the EXTRAARG after it, so the index
                     // must be checked there: 99 against a table of four.
                     Insert(f, {Abc(OP_LOADKX, 1, 0, 0), Ax(OP_EXTRAARG, 99)});
                   },
                   "constant 99 beyond"},
        DamageCase{"ExtraArgOfNoInstruction",
                   [](ChunkFunction &f) { Insert(f, {Ax(OP_EXTRAARG, 0)}); },
                   "(EXTRAARG): an EXTRAARG of no LOADKX or SETLIST"},
        DamageCase{"ExtraArgAfterASetListThatCountsItsBlock",
                   [](ChunkFunction &f) { Insert(f, {Abc(OP_SETLIST, 0, 1, 1), Ax(OP_EXTRAARG, 1)}); },
                   "(EXTRAARG): an EXTRAARG of no LOADKX or SETLIST"},
        DamageCase{"JumpOntoAnExtraArg",
                   [](ChunkFunction &f) {
                     // A jump counts from the instruction after it, so 1 skips the LOADKX and
                     // lands on its EXTRAARG, which is an operand and can't be run by itself.
                     // Constant 0 exists, so the pair is in order and only the jump is wrong.
                     Insert(f, {AsBx(OP_JMP, 0, 1), Abc(OP_LOADKX, 1, 0, 0), Ax(OP_EXTRAARG, 0)});
                   },
                   "(JMP): a jump onto an EXTRAARG"},
        DamageCase{"TailCallThatCountsResults",
                   [](ChunkFunction &f) { Insert(f, {Abc(OP_TAILCALL, 1, 1, 2), Abc(OP_RETURN, 1, 0, 0)}); },
                   "(TAILCALL): results counted in a tail call"},
        DamageCase{"SetListWithoutItsExtraArg",
                   [](ChunkFunction &f) { Insert(f, {Abc(OP_SETLIST, 0, 1, 0)}); },
                   "(SETLIST): not followed by EXTRAARG"},
        DamageCase{"SetListOf255Registers",
                   [](ChunkFunction &f) { Insert(f, {Abc(OP_SETLIST, 0, 255, 1)}); },
                   "(SETLIST): register 255 beyond"},
        DamageCase{"TForCallWithoutItsTForLoop",
                   [](ChunkFunction &f) {
                     // Room for all that the call touches, up to R6, so that the missing TFORLOOP
                     // is what gets reported.
                     f.stack = 8;
                     Insert(f, {Abc(OP_TFORCALL, 1, 0, 1)});
                   },
                   "(TFORCALL): not followed by TFORLOOP"},
        DamageCase{"NoReturnAtTheEnd",
                   [](ChunkFunction &f) { f.code.back() = Abc(OP_MOVE, 1, 0, 0); },
                   "a function does not end in a return"},
        DamageCase{"ReturnOf100Values",
                   [](ChunkFunction &f) { f.code[3] = Abc(OP_RETURN, 0, 101, 0); },
                   "(RETURN): values beyond the function's 3 registers"},
        DamageCase{"VarargsInAFunctionThatTakesNone",
                   [](ChunkFunction &f) {
                     // Functions take varargs unless a row says otherwise, which is why the other
                     // VARARG rows get as far as their own rules. The single value asked for here
                     // fits in R1.
                     f.vararg = false;
                     Insert(f, {Abc(OP_VARARG, 1, 2, 0)});
                   },
                   "(VARARG): varargs in a function that takes none"},
        DamageCase{"OpenResultsThatNothingTakes",
                   [](ChunkFunction &f) { Insert(f, {Abc(OP_CALL, 1, 1, 0)}); },
                   "(CALL): its results are not taken by the next instruction"},
        DamageCase{"TakingResultsThatNothingGave",
                   [](ChunkFunction &f) { f.code[3] = Abc(OP_RETURN, 0, 0, 0); },
                   "(RETURN): it takes results that the previous instruction did not give"},
        DamageCase{"JoiningFewerThanTwoValues",
                   [](ChunkFunction &f) { Insert(f, {Abc(OP_CONCAT, 1, 2, 2)}); },
                   "(CONCAT): fewer than two values to join"},
        DamageCase{"NotAnInstruction",
                   [](ChunkFunction &f) { Insert(f, {Abc(static_cast<OpCode>(50), 0, 0, 0)}); },
                   "(?): not an instruction of Lua 5.2"},
        DamageCase{"MoreUpvalueNamesThanUpvalues",
                   [](ChunkFunction &f) { f.extraUpvalueNames = 3; },
                   "more upvalue names than upvalues"},
        DamageCase{"LineInformationShorterThanTheCode", [](ChunkFunction &f) { f.extraLines = -1; },
                   "the line information does not match the code"},
        DamageCase{"ConstantOfNoKnownType",
                   [](ChunkFunction &f) {
                     ChunkConstant odd;
                     odd.type = 7;
                     // Added at index 4, where no instruction uses it: the constant table is
                     // checked in itself, not only where the code reads from it.
                     f.constants.push_back(odd);
                   },
                   "a constant is of no known type"},
        DamageCase{"StringConstantWithoutText",
                   [](ChunkFunction &f) { f.constants[1].withoutText = true; },
                   "a string constant has no text"},
        DamageCase{"ChildCapturingARegisterBeyondItsParents",
                   [](ChunkFunction &f) {
                     ChunkFunction child = Returning();
                     // The pair is whether the parent's register is captured, then the index:
                     // register 9 of a parent that has three.
                     child.upvalues = {{1, 9}};
                     f.children.push_back(child);
                   },
                   "a function captures a register beyond its parent's"},
        DamageCase{"ChildCapturingAnUpvalueItsParentLacks",
                   [](ChunkFunction &f) {
                     ChunkFunction child = Returning();
                     // With 0 first, the index is among the parent's upvalues: number 5, where the
                     // parent has one.
                     child.upvalues = {{0, 5}};
                     f.children.push_back(child);
                   },
                   "a function captures an upvalue that its parent does not have"},
        DamageCase{"FunctionsNestedTooDeep",
                   [](ChunkFunction &f) {
                     // Starts with one function and puts a parent around it kMaxFunctionNesting
                     // times, so the chain below the main function is one longer than the limit.
                     // ValidBuiltChunkTest builds the chain that is exactly at the limit.
                     ChunkFunction inner = Returning();
                     for (int depth = 0; depth < kMaxFunctionNesting; ++depth) {
                       ChunkFunction outer = Returning();
                       outer.children.push_back(inner);
                       inner = outer;
                     }
                     f.children.push_back(inner);
                   },
                   "functions are nested more than 200 deep"},
        // What Lua's error messages, calls and returns rely on beyond the
        // sizes.
        // A runtime error names the local that it calls through by its name,
        // which the chunk leaves out.
        DamageCase{"LocalWithoutAName",
                   [](ChunkFunction &f) {
                     // A nil in R1 and a call of it with no arguments and no results: all within
                     // the frame, so the nameless local is the only thing for the check to refuse.
                     Insert(f, {Abc(OP_LOADNIL, 1, 0, 0), Abc(OP_CALL, 1, 1, 1)});
                     f.locals = {{"", 0, 6, true}};
                   },
                   "a local variable has no name"},
        // No results, so the top is at R0; the call at R1 would count -2
        // arguments and overwrite its own function's slot.
        DamageCase{"OpenResultsTakenAboveTheirStart",
                   [](ChunkFunction &f) {
                     // The CALL with C of 0 leaves its results open from R0, and the CALL with B
                     // of 0 takes all up to the top. Each register named is inside the frame, so
                     // the register rule alone would let this through.
                     Insert(f, {Abc(OP_GETTABUP, 0, 0, RKASK(0)), Abc(OP_CALL, 0, 1, 0),
                                Abc(OP_CALL, 1, 0, 1)});
                   },
                   "(CALL): its own register 1 lies at or above the results it takes (from 0)"},
        // The same with the callee at the frame's end: its frame would start
        // past the end of the Lua stack.
        DamageCase{"OpenResultsTakenAtTheFramesEnd",
                   [](ChunkFunction &f) {
                     // Makes R249 the last register of the frame, so the callee passes the
                     // register rule and only its place above the open results is wrong.
                     f.stack = 250;
                     Insert(f, {Abc(OP_GETTABUP, 0, 0, RKASK(0)), Abc(OP_CALL, 0, 1, 0),
                                Abc(OP_CALL, 249, 0, 1)});
                   },
                   "(CALL): its own register 249 lies at or above the results it takes (from 0)"},
        DamageCase{"OpenResultsTakenAtTheirStart",
                   [](ChunkFunction &f) {
                     // SETLIST has its table in R1 and takes values from R2 up to the top. With no
                     // varargs the top is at R1, and the count would be 1 - 1 - 1 = -1. The table
                     // must lie below the first open result.
                     Insert(f, {Abc(OP_VARARG, 1, 0, 0), Abc(OP_SETLIST, 1, 0, 1)});
                   },
                   "(SETLIST): its own register 1 lies at or above the results it takes (from 1)"},
        DamageCase{"AReturnAboveTheOpenResults",
                   [](ChunkFunction &f) {
                     // Takes the place of the table's return, so that the open values from R0 are
                     // followed directly by the return inserted below.
                     f.code[3] = Abc(OP_VARARG, 0, 0, 0);
                     // A return has no slot of its own under its values, so it may start at the
                     // first open result but not above it. From R1 with no varargs, where the top
                     // is R0, it would count -1 values.
                     f.code.insert(f.code.begin() + 4, Abc(OP_RETURN, 1, 0, 0));
                   },
                   "(RETURN): its own register 1 lies above the results it returns (from 0)"},
        DamageCase{"MoreUpvaluesThanAClosureCounts",
                   [](ChunkFunction &f) { f.upvalues.resize(256, {0, 0}); },
                   "a function has 256 upvalues, more than the 255 that Lua allows"},
        // Types are not followed through the code: this one is caught as it runs.
        DamageCase{
            "SetListIntoAString",
            [](ChunkFunction &f) { Insert(f, {Abx(OP_LOADK, 1, 1), Abc(OP_SETLIST, 1, 1, 1)}); },
            "SETLIST on a value that is not a table"},
        DamageCase{"ALoopThatCountsWithATable",
                   [](ChunkFunction &f) {
                     // A numeric loop at R0 uses R0 to R3, so four registers keep the loop inside
                     // the frame.
                     f.stack = 4;
                     // Puts a table in R1, the loop's limit. There is no FORPREP, which is where
                     // Lua makes sure that the three loop values are numbers, so FORLOOP itself
                     // has to refuse the table as it runs. Its -1 leads back to itself, a jump
                     // within the function.
                     Insert(f, {Abc(OP_LOADNIL, 0, 3, 0), Abc(OP_NEWTABLE, 1, 0, 0),
                                AsBx(OP_FORLOOP, 0, -1)});
                   },
                   "FORLOOP on values that are not numbers"}),
    CaseName<DamageCase>);

struct NestingCase {
  const char *name;
  // How many functions are nested below the main one, each in the one before; 0 for none.
  int deepest;
};

class ValidBuiltChunkTest : public SandboxFixture,
                            public ::testing::WithParamInterface<NestingCase> {};

// Shows that the unchanged material is accepted. Without this, the refusals above could come from
// a fault in the material that all the rows start from.
TEST_P(ValidBuiltChunkTest, IsRead) {
  ChunkFunction main = ValidMaterial();
  // The chain starts with one function before the loop runs, so a depth of 0 has to skip it
  // altogether.
  if (GetParam().deepest > 0) {
    ChunkFunction inner = Returning();
    // Starts at 1 because the innermost function counts: a depth of 3 takes two passes, which
    // gives three functions.
    for (int depth = 1; depth < GetParam().deepest; ++depth) {
      ChunkFunction outer = Returning();
      outer.children.push_back(inner);
      inner = outer;
    }
    main.children.push_back(inner);
  }
  const std::string chunk = ChunkWriter::Write(main);
  // The check is asked directly as well as through the run below, so a failure shows whether the
  // check or the reading went wrong.
  EXPECT_EQ(CheckPrecompiledChunk(chunk.data(), chunk.size()), "");
  UseMaterialText(chunk);

  EXPECT_EQ(Run(), "");
  EXPECT_EQ(fields_.vertexShaderPath, "data/v.hlsl");
  EXPECT_EQ(fields_.fragmentShaderPath, "data/p.hlsl");
}

INSTANTIATE_TEST_SUITE_P(Depths, ValidBuiltChunkTest,
                         ::testing::Values(NestingCase{"WithoutNestedFunctions", 0},
                                           NestingCase{"NestedToTheLimit", kMaxFunctionNesting}),
                         CaseName<NestingCase>);

// Each of the check's counts from both sides: Lua's own maximum, or the
// last index that the parent has, is read; one past it is refused.
struct EdgeCase {
  const char *name;
  std::function<void(ChunkFunction &)> change;
  const char *why; // null: read in full
};

class ChunkEdgeTest : public SandboxFixture, public ::testing::WithParamInterface<EdgeCase> {};

// One test for both sides of a limit, so that the rows can stand in pairs that differ by one.
TEST_P(ChunkEdgeTest, TheLimitIsReadAndOnePastItRefused) {
  ChunkFunction main = ValidMaterial();
  GetParam().change(main);
  UseMaterialText(ChunkWriter::Write(main));
  // A null reason is the accepted side. It returns early, since the rest expects a refusal.
  if (GetParam().why == nullptr) {
    EXPECT_EQ(Run(), "");
    // The path is compared too: an empty result alone would not show that the table was read.
    EXPECT_EQ(fields_.fragmentShaderPath, "data/p.hlsl");
    return;
  }
  const std::string text = Refused();
  EXPECT_NE(text.find("damaged precompiled chunk"), std::string::npos) << text;
  EXPECT_NE(text.find(GetParam().why), std::string::npos) << text;
}

// A child that captures one thing: with inStack 1 the parent's register of that index, with 0 the
// parent's upvalue of that index. Capturing(1, 2) takes R2, the last of three registers, and
// Capturing(1, 3) is the first refused.
ChunkFunction Capturing(uint8_t inStack, uint8_t index) {
  ChunkFunction child = Returning();
  child.upvalues = {{inStack, index}};
  return child;
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ChunkEdgeTest,
    ::testing::Values(EdgeCase{"TheMostUpvaluesThatLuaAllows",
                               [](ChunkFunction &f) {
                                 // Keeps the upvalue that the function starts with and adds 254,
                                 // to reach 255.
                                 f.upvalues.resize(255, {0, 0});
                               },
                               nullptr},
                      EdgeCase{"OneUpvalueMore",
                               [](ChunkFunction &f) {
                                 // A Lua closure holds its upvalue count in one byte, in which 256
                                 // would become 0.
                                 f.upvalues.resize(256, {0, 0});
                               },
                               "a function has 256 upvalues, more than the 255 that Lua allows"},
                      // The valid material's frame has 3 registers and 1 upvalue.
                      EdgeCase{"CapturingTheParentsLastRegister",
                               [](ChunkFunction &f) { f.children.push_back(Capturing(1, 2)); },
                               nullptr},
                      EdgeCase{"CapturingTheFirstRegisterPastIt",
                               [](ChunkFunction &f) { f.children.push_back(Capturing(1, 3)); },
                               "a function captures a register beyond its parent's"},
                      EdgeCase{"CapturingTheParentsLastUpvalue",
                               [](ChunkFunction &f) { f.children.push_back(Capturing(0, 0)); },
                               nullptr},
                      EdgeCase{"CapturingTheFirstUpvaluePastIt",
                               [](ChunkFunction &f) { f.children.push_back(Capturing(0, 1)); },
                               "a function captures an upvalue that its parent does not have"}),
    CaseName<EdgeCase>);

TEST_F(ChunkCheckTest, ATruncatedBuiltChunkIsRefused) {
  const std::string chunk = ChunkWriter::Write(ValidMaterial());
  // The first half keeps the header, so the text is still taken for a precompiled chunk and fails
  // for its length, not as Lua source.
  UseMaterialText(chunk.substr(0, chunk.size() / 2));

  const std::string why = Refused();
  EXPECT_NE(why.find("truncated"), std::string::npos) << why;
}

TEST_F(ChunkCheckTest, ANegativeCountIsRefused) {
  std::string chunk = ChunkWriter::Write(ValidMaterial());
  // The code's count: after the header, the two line numbers and three bytes.
  const size_t codeCount = 18 + 2 * sizeof(int) + 3;
  const int negative = -1;
  // Overwrites as many bytes as it puts in, so all that follows keeps its place and the count is
  // the only change.
  chunk.replace(codeCount, sizeof(int), reinterpret_cast<const char *>(&negative), sizeof(int));
  UseMaterialText(chunk);

  // The line break is part of what is searched for: the reason must come directly after the
  // heading.
  EXPECT_NE(Refused().find("damaged precompiled chunk:\na count is negative"), std::string::npos);
}

// Materials that use much of the language, as luac writes them: the check
// refuses none of them, and each is read in full.
struct RichMaterial {
  const char *name;
  // Lua source, compiled by the test, so the chunk is in the form of the Lua library that the
  // tests are built with.
  const char *source;
};

// The sources also have to run to the end. In the second, the list sums to 7260 and is halved down
// to 1, which ends the while loop, and vs_path becomes 'v3'. In the last, select2 is a global,
// looked up only when add is called, so it may be defined after add; there d[3] is 1 + 5 = 6.
const RichMaterial kRichMaterials[] = {
    {"TheShippedShape",
     "return { vs_path = 'data/q.vs.hlsl', ps_path = 'data/q.ps.hlsl', color = { 255, 204, 153 } "
     "}"},
    {"VarargsLoopsMethodsAndRecursion",
     "local function tint(...) local t = { ... } return t[1], t[2], t[3] end\n"
     "local list = {} for i = 1, 120 do list[#list + 1] = i end\n"
     "local function walk(t, i) i = i + 1 if t[i] then return i, t[i] end end\n"
     "local sum = 0 for _, v in walk, list, 0 do sum = sum + v end\n"
     "local o = { n = 3 } function o:get() return self.n end\n"
     "local function count(n) if n <= 0 then return 0 end return count(n - 1) end\n"
     "local s = 'a' .. 'b' .. count(3)\n"
     "local c = { tint(10, 20, 30) }\n"
     "while sum > 1 and not (sum < 0) do sum = (sum - sum % 2) / 2 end\n"
     "return { vs_path = 'v' .. o:get(), ps_path = s, color = c }"},
    {"UpvaluesAndClosures",
     "local up = 1 local function f() up = up + 1 return function() return up end end\n"
     "local t = { f()(), f()(), [3] = 'x' < 'y' and 3 or 4 }\n"
     "repeat up = up - 1 until up <= 0\n"
     "return { vs_path = 'v' .. #t, ps_path = 'p', color = { t[1], t[2], t[3] } }"},
    // Results left open, as luac takes them: by calls, tail calls, table
    // constructors and returns, at and below their first register.
    {"OpenResults", "local function three(...) return ... end\n"
                    "local function pass(...) return three(...) end\n"
                    "local function more(a, ...) return a, three(...) end\n"
                    "local o = { k = 1 } function o:add(...) return self.k + select2(...) end\n"
                    "function select2(a, b) return b or a end\n"
                    "local c = { pass(more(10, 20, 30)) }\n"
                    "local d = { 1, 2, three(o:add(4, 5)) }\n"
                    "return { vs_path = 'v', ps_path = 'p', color = { c[1], c[2], d[3] } }"}};

class LuacChunkTest : public SandboxFixture, public ::testing::WithParamInterface<RichMaterial> {};

// The counterpart to the damaged chunks: a rule that is too strict for what the compiler really
// writes fails here.
TEST_P(LuacChunkTest, IsAcceptedAndReadInFull) {
  const std::string chunk = Dumped(GetParam().source);
  // Stops the test at once, since without a chunk the checks below would say nothing about the
  // source.
  ASSERT_FALSE(chunk.empty());
  EXPECT_EQ(CheckPrecompiledChunk(chunk.data(), chunk.size()), "");
  UseMaterialText(chunk);

  EXPECT_EQ(Run(), "");
  // Only whether there is a path is looked at, because the sources each give a different one.
  EXPECT_TRUE(fields_.hasVertexShaderPath);
}

// The chunk model that the fuzzer changes chunks with reads them back
// exactly.
TEST_P(LuacChunkTest, IsReadBackByTheChunkModelByteForByte) {
  const std::string chunk = Dumped(GetParam().source);
  ChunkFunction main;
  // Has to succeed before main is written out again, so a failure ends the test here.
  ASSERT_TRUE(ChunkReader::Read(chunk, &main));
  // Compares all the bytes, so a chunk that the model changes differs from its source only by that
  // change.
  EXPECT_EQ(ChunkWriter::Write(main), chunk);
  // Cut short, or with a byte too many, it is no chunk.
  EXPECT_FALSE(ChunkReader::Read(chunk.substr(0, chunk.size() - 1), &main));
  // The reader must use up the whole input: stopping at the end of the main function and ignoring
  // the rest would pass this byte by.
  EXPECT_FALSE(ChunkReader::Read(chunk + "x", &main));
}

// Both LuacChunkTest tests run for each entry, so a source added to the array is checked, run and
// read back.
INSTANTIATE_TEST_SUITE_P(Sources, LuacChunkTest, ::testing::ValuesIn(kRichMaterials),
                         CaseName<RichMaterial>);

} // namespace
