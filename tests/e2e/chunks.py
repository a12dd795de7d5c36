"""Precompiled Lua 5.2 chunks in the program's format (64-bit Windows: 4-byte
int and Instruction, 8-byte size_t and lua_Number), written from a plain
description, so that a test can feed the real program a chunk with one
fault. The unit tests have the same in C++ (tests/chunks/Chunk.h)."""

import struct

HEADER = b"\x1bLua" + bytes([0x52, 0, 1, 4, 8, 4, 8, 0]) + b"\x19\x93\r\n\x1a\n"
MAXARG_SBX = (1 << 17) - 1
BITRK = 1 << 8

OP = {name: number for number, name in enumerate(
    "MOVE LOADK LOADKX LOADBOOL LOADNIL GETUPVAL GETTABUP GETTABLE SETTABUP SETUPVAL SETTABLE "
    "NEWTABLE SELF ADD SUB MUL DIV MOD POW UNM NOT LEN CONCAT JMP EQ LT LE TEST TESTSET CALL "
    "TAILCALL RETURN FORLOOP FORPREP TFORCALL TFORLOOP SETLIST CLOSURE VARARG EXTRAARG".split())}


def abc(op, a, b, c):
    return OP[op] | a << 6 | c << 14 | b << 23


def abx(op, a, bx):
    return OP[op] | a << 6 | bx << 14


def asbx(op, a, sbx):
    return OP[op] | a << 6 | (sbx + MAXARG_SBX) << 14


def rk(constant):
    return constant | BITRK


def _text(value):
    data = value.encode() + b"\0"
    return struct.pack("<Q", len(data)) + data


def function_parts(code, constants=(), stack=3, upvalues=((1, 0),), vararg=True, locals=()):
    """The bytes of a function before and after its nested functions. Each
    local is (name, first pc, pc past its last); a name of None is written
    with size 0, as no name."""
    head = struct.pack("<iiBBB", 0, 0, 0, int(vararg), stack)
    head += struct.pack("<i", len(code)) + b"".join(struct.pack("<I", i) for i in code)
    head += struct.pack("<i", len(constants))
    for constant in constants:
        head += b"\x04" + _text(constant)
    tail = struct.pack("<i", len(upvalues)) + b"".join(bytes(u) for u in upvalues)
    tail += _text("=built") + struct.pack("<i", len(code)) + struct.pack("<i", 1) * len(code)
    tail += struct.pack("<i", len(locals))
    for name, start, end in locals:
        tail += (_text(name) if name is not None else struct.pack("<Q", 0))
        tail += struct.pack("<ii", start, end)
    tail += struct.pack("<i", len(upvalues)) + _text("u") * len(upvalues)
    return head, tail


def chunk(code, constants=(), stack=3, children=b"", child_count=0, locals=()):
    head, tail = function_parts(code, constants, stack, locals=locals)
    return HEADER + head + struct.pack("<i", child_count) + children + tail


def material(vs, ps, extra=()):
    """return { vs_path = vs, ps_path = ps }, with instructions inserted
    before the return."""
    code = [abc("NEWTABLE", 0, 0, 2), abc("SETTABLE", 0, rk(0), rk(1)),
            abc("SETTABLE", 0, rk(2), rk(3))] + list(extra) + [abc("RETURN", 0, 2, 0),
                                                               abc("RETURN", 0, 1, 0)]
    return code, ["vs_path", vs, "ps_path", ps]


def nested(depth, vs, ps):
    """The material, holding a chain of functions nested depth deep, written
    without recursion."""
    code, constants = material(vs, ps)
    head, tail = function_parts([abc("RETURN", 0, 1, 0)], upvalues=())
    inner = head + struct.pack("<i", 0) + tail
    opening = head + struct.pack("<i", 1)
    chain = opening * (depth - 1) + inner + tail * (depth - 1)
    return chunk(code, constants, children=chain, child_count=1)


def tinted_material(vs, ps, red, green, blue):
    """return { vs_path = vs, ps_path = ps, color = { red, green, blue } },
    the colour's entries as text, which the program reads as numbers."""
    constants = ["vs_path", vs, "ps_path", ps, "color", str(red), str(green), str(blue)]
    code = [abc("NEWTABLE", 0, 0, 3), abc("SETTABLE", 0, rk(0), rk(1)),
            abc("SETTABLE", 0, rk(2), rk(3)), abc("NEWTABLE", 1, 3, 0), abx("LOADK", 2, 5),
            abx("LOADK", 3, 6), abx("LOADK", 4, 7), abc("SETLIST", 1, 3, 1),
            abc("SETTABLE", 0, rk(4), 1), abc("RETURN", 0, 2, 0), abc("RETURN", 0, 1, 0)]
    return chunk(code, constants, stack=5)


def name_chain(length):
    """An error that names its value through a chain of keys: R1 = R0[R1],
    length times, each keyed by the register that the one before set, then
    an index of the nil that R1 holds."""
    code = ([abc("NEWTABLE", 0, 0, 0), abc("LOADNIL", 1, 0, 0)]
            + [abc("GETTABLE", 1, 0, 1)] * length
            + [abc("GETTABLE", 2, 1, rk(0)), abc("RETURN", 0, 1, 0)])
    return chunk(code, ["x"])
