/*
 * Turns one instruction, a mnemonic and its operand text, into Z80 machine code appended to a
 * caller's byte vector. encode looks the mnemonic up in the word table and parses the operands.
 * encodeOperands then hands them to the encodeX method chosen by the word's encoding; that method
 * writes bytes through put and reads values through the evaluator via immediate8, immediate16,
 * displacement and relative. A wrong operand shape goes through invalidOperands, which makes
 * encode roll the vector back and retry with register names read as labels. Value problems go
 * through valueError, which reports them but keeps the bytes, so the instruction's length, and the
 * addresses after it, stay fixed.
 */
#include "instructionencoder.h"

#include "sourcescan.h"
#include "wordtable.h"

namespace z80asm {

namespace {

using wordtable::Encoding;

// The word table's entry for a mnemonic, or nullptr.
const wordtable::Word *mnemonicWord(std::string_view mnemonic)
{
    // A word without the Mnemonic kind bit counts as not found.
    const wordtable::Word *word = wordtable::find(mnemonic);
    return word && (word->kinds & wordtable::Mnemonic) ? word : nullptr;
}

// Formats as `$` plus uppercase hex with leading zeros dropped and at least one digit: 0x3A gives
// "$3A", 0 gives "$0", and -8 prints all eight digits as "$FFFFFFF8".
std::string hexWord(int32_t v)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "$";
    bool started = false;
    for (int shift = 28; shift >= 0; shift -= 4) {
        int d = (uint32_t(v) >> shift) & 0xF;
        if (d || started || shift == 0) {
            s += digits[d];
            started = true;
        }
    }
    return s;
}

} // namespace

// m_address is this instruction's own start address; relative offsets are measured from it.
InstructionEncoder::InstructionEncoder(const ExpressionEvaluator &evaluator, int32_t address)
    : m_evaluator(evaluator)
    , m_address(address)
{
}

bool InstructionEncoder::isMnemonic(std::string_view mnemonic)
{
    return mnemonicWord(mnemonic) != nullptr;
}

InstructionEncoder::Outcome InstructionEncoder::encode(std::string_view mnemonic, std::string_view operands,
                                                       std::vector<uint8_t> &out)
{
    // An unknown mnemonic returns before any state is touched, so out is unchanged.
    const wordtable::Word *word = mnemonicWord(mnemonic);
    if (!word)
        return Outcome::UnknownMnemonic;
    // Per-instruction state: put writes through m_out, and both error fields restart empty for
    // each call.
    m_out = &out;
    m_mnemonic = mnemonic;
    m_error.clear();
    m_invalidOperands = false;
    // start marks where this instruction's bytes begin, so every failed attempt can be cut back to
    // it with resize.
    const size_t start = out.size();

    const std::vector<std::string_view> texts = scan::splitOperands(operands);
    if (texts.size() > word->maxOperands) {
        // Refused before any form is tried: a pasted line of many operands
        // must cost no more than a line of two.
        if (word->maxOperands == 0)
            fail(std::string(mnemonic) + " takes no operands");
        else
            fail(std::string(mnemonic) + " takes at most " + std::to_string(word->maxOperands) + " operands, not "
                 + std::to_string(texts.size()));
        // Nothing has been written yet, so no rollback is needed.
        return Outcome::Error;
    }
    std::vector<Operand> ops;
    ops.reserve(texts.size());
    for (std::string_view text : texts) {
        if (text.empty()) {
            fail("empty operand");
            out.resize(start);
            return Outcome::Error;
        }
        ops.push_back(Operand::parse(text));
    }

    // Success can still carry a value error, such as a byte out of range; the bytes stay and Error
    // is returned.
    if (encodeOperands(*word, ops))
        return m_error.empty() ? Outcome::Ok : Outcome::Error;
    out.resize(start);
    // Only a shape mismatch that was the first error gets the label retry; any other failure is
    // final.
    if (!m_invalidOperands)
        return Outcome::Error;

    // TASM reads a register name where no register fits as a label (`jp c`
    // with a label c): try the operands spelled as registers as labels, one
    // at a time and then together. With at most three operands that is at
    // most seven more tries.
    const std::string invalid = m_error;
    // With no operands the loop below never runs, and the original message is returned.
    const size_t count = ops.size();
    // Each set bit of mask picks an operand to read as a label; masks count up from 1, so with two
    // operands the order is first, second, then both, and the first that encodes is used.
    for (unsigned mask = 1; mask < (1u << count); ++mask) {
        std::vector<Operand> demoted = ops;
        bool usable = true;
        for (size_t k = 0; k < count && usable; ++k) {
            if (mask & (1u << k))
                usable = demoted[k].asLabel();
        }
        if (!usable)
            continue;
        m_error.clear();
        m_invalidOperands = false;
        if (!encodeOperands(*word, demoted)) {
            out.resize(start);
            continue;
        }
        // Only names the assembler knows as labels count; otherwise the
        // operands stay invalid, but the bytes keep the length the first pass
        // gave them.
        for (size_t k = 0; k < count; ++k) {
            // Known and NotYetKnown both pass; only Undefined brings back the original message.
            if ((mask & (1u << k)) && m_evaluator.lookup(demoted[k].expr).state == SymbolValue::Undefined) {
                m_error = invalid;
                return Outcome::Error;
            }
        }
        return m_error.empty() ? Outcome::Ok : Outcome::Error;
    }
    // No subset encoded, so the error reported is the original shape error, not one from a retry.
    m_error = invalid;
    return Outcome::Error;
}

bool InstructionEncoder::encodeOperands(const wordtable::Word &word, const std::vector<Operand> &ops)
{
    const std::string_view mnemonic = m_mnemonic;
    // The word's code means different things per encoding: an opcode or base opcode for Plain,
    // Stack and Bit, an operation index for Arith and Shift, a direction flag for IncDec and
    // InOut.
    const int code = word.code;
    bool ok = false;
    switch (word.encoding) {
    // Returns false with no message and without setting m_invalidOperands, so encode returns Error
    // with no retry.
    case Encoding::None: return false;
    case Encoding::Plain:
    case Encoding::PlainED:
        if (!ops.empty()) {
            ok = fail(std::string(mnemonic) + " takes no operands");
            break;
        }
        if (word.encoding == Encoding::PlainED)
            put(0xED);
        put(code);
        ok = true;
        break;
    case Encoding::Load: ok = encodeLoad(ops); break;
    case Encoding::Arith: ok = encodeArithmetic(code, mnemonic, ops); break;
    case Encoding::IncDec: ok = encodeIncDec(code == 1, ops); break;
    case Encoding::Jump: ok = encodeJump(mnemonic, ops); break;
    case Encoding::Exchange: ok = encodeExchange(ops); break;
    case Encoding::Stack:
        if (ops.size() != 1) {
            ok = invalidOperands(mnemonic);
        } else if (ops[0].kind == Operand::Reg16 && ops[0].code != 3) {
            put(code + ops[0].code * 16);
            ok = true;
        } else if (ops[0].kind == Operand::RegAF) {
            put(code + 0x30);
            ok = true;
        } else if (ops[0].kind == Operand::Index) {
            put(ops[0].prefix);
            put(code + 0x20);
            ok = true;
        } else {
            ok = invalidOperands(mnemonic);
        }
        break;
    case Encoding::InOut: ok = encodeInOut(code == 1, ops); break;
    case Encoding::Shift: ok = encodeShift(code, ops); break;
    case Encoding::Bit: ok = encodeBit(code, ops); break;
    case Encoding::Interrupt: {
        int32_t v = 0;
        bool known = true;
        if (ops.size() != 1 || ops[0].kind != Operand::Imm) {
            ok = invalidOperands(mnemonic);
        } else if (evaluate(ops[0].expr, v, known)) {
            // A table is used because the three second bytes are not evenly spaced.
            static const uint8_t modes[] = {0x46, 0x56, 0x5E};
            if (known && (v < 0 || v > 2)) {
                valueError("interrupt mode must be 0, 1 or 2, not " + std::to_string(v));
                known = false;
            }
            put(0xED);
            // An invalid or unknown mode still writes two bytes, using mode 0's, so the length
            // never depends on the value.
            put(modes[known ? v : 0]);
            ok = true;
        }
        break;
    }
    case Encoding::Restart: {
        int32_t v = 0;
        bool known = true;
        if (ops.size() != 1 || ops[0].kind != Operand::Imm) {
            ok = invalidOperands(mnemonic);
        } else if (evaluate(ops[0].expr, v, known)) {
            // The value is added straight to 0xC7, so only multiples of 8 up to 0x38 reach the
            // restart opcodes: 0x28 gives 0xEF.
            if (known && (v < 0 || v > 0x38 || v % 8 != 0)) {
                valueError("RST needs one of $00 $08 $10 $18 $20 $28 $30 $38, not " + hexWord(v));
                known = false;
            }
            put(0xC7 + (known ? v : 0));
            ok = true;
        }
        break;
    }
    }
    return ok;
}

bool InstructionEncoder::fail(std::string message)
{
    if (m_error.empty())
        m_error = std::move(message);
    return false;
}

// m_invalidOperands is set only when no error came before, so a value error followed by a shape
// mismatch does not start the label retry.
bool InstructionEncoder::invalidOperands(std::string_view mnemonic)
{
    if (m_error.empty())
        m_invalidOperands = true;
    return fail("invalid operands for " + std::string(mnemonic));
}

// Always returns true: an evaluation error becomes value 0, unknown and a recorded message, so the
// callers' range checks, guarded by known, are skipped and encoding goes on with a placeholder.
bool InstructionEncoder::evaluate(std::string_view expr, int32_t &value, bool &known)
{
    ExpressionEvaluator::Result r = m_evaluator.evaluate(expr);
    if (!r.ok()) {
        // The instruction keeps its length so that the lines after it keep
        // their addresses; only the value is wrong, and it is reported.
        valueError(r.error);
        value = 0;
        known = false;
        return true;
    }
    value = r.value;
    known = r.known;
    return true;
}

// Unlike fail, this lets encoding continue; the first message still wins.
void InstructionEncoder::valueError(std::string message)
{
    if (m_error.empty())
        m_error = std::move(message);
}

void InstructionEncoder::put(int byte)
{
    // Only the low 8 bits of byte are stored.
    m_out->push_back(uint8_t(byte));
}

bool InstructionEncoder::immediate8(std::string_view expr)
{
    int32_t v = 0;
    bool known = true;
    if (!evaluate(expr, v, known))
        return false;
    // Both signed and unsigned byte readings are accepted, -128..255; the low 8 bits are written,
    // so -1 becomes 0xFF.
    if (known && (v < -128 || v > 255))
        valueError("byte value out of range (-128..255): " + std::to_string(v));
    put(v & 0xFF);
    return true;
}

bool InstructionEncoder::immediate16(std::string_view expr)
{
    int32_t v = 0;
    bool known = true;
    if (!evaluate(expr, v, known))
        return false;
    if (known && (v < -32768 || v > 65535))
        valueError("word value out of range (-32768..65535): " + std::to_string(v));
    // Little-endian, low byte first: 0x1234 writes 34 then 12.
    put(v & 0xFF);
    put((v >> 8) & 0xFF);
    return true;
}

bool InstructionEncoder::displacement(std::string_view expr)
{
    int32_t v = 0;
    bool known = true;
    // An empty expression is a bare (IX) or (IY) and encodes displacement 0.
    if (!expr.empty() && !evaluate(expr, v, known))
        return false;
    if (known && (v < -128 || v > 127))
        valueError("index displacement out of range (-128..127): " + std::to_string(v));
    put(v & 0xFF);
    return true;
}

bool InstructionEncoder::relative(std::string_view expr)
{
    int32_t target = 0;
    bool known = true;
    if (!evaluate(expr, target, known))
        return false;
    // An unknown target writes a 0 placeholder with no range check, keeping the instruction two
    // bytes long.
    if (!known) {
        put(0);
        return true;
    }
    // The offset counts from the byte after the two-byte instruction: at 0x8000 a jump to 0x8010
    // gives 0x8010 - 0x8002 = 0x0E.
    const int32_t offset = target - (m_address + 2);
    if (offset < -128 || offset > 127)
        valueError("relative jump out of range (" + std::to_string(offset) + " bytes; -128..127 reach)");
    put(offset & 0xFF);
    return true;
}

bool InstructionEncoder::slot(const Operand &op, Slot &s)
{
    // Maps an 8-bit operand to the 3-bit register field used in opcodes; both memory forms use
    // field 6, and the indexed one keeps its displacement text for later.
    s = Slot();
    switch (op.kind) {
    case Operand::Reg8: s.code = op.code; return true;
    case Operand::IndexHalf:
        s.code = op.code;
        s.prefix = op.prefix;
        s.half = true;
        return true;
    case Operand::IndHL:
        s.code = 6;
        s.memory = true;
        return true;
    case Operand::IndIndex:
        s.code = 6;
        s.prefix = op.prefix;
        s.memory = true;
        s.indexed = true;
        s.displacement = op.expr;
        return true;
    default: return false;
    }
}

bool InstructionEncoder::putSlot(const Slot &s, int opcode)
{
    // Here the displacement follows the opcode, as in DD 34 d; the CB-prefixed forms put it before
    // the last byte and are written in encodeShift and encodeBit instead.
    if (s.prefix)
        put(s.prefix);
    put(opcode);
    return !s.indexed || displacement(s.displacement);
}

bool InstructionEncoder::encodeLoad(const std::vector<Operand> &ops)
{
    if (ops.size() != 2)
        return invalidOperands("LD");
    const Operand &a = ops[0];
    const Operand &b = ops[1];
    Slot sa, sb;
    const bool aSlot = slot(a, sa);
    const bool bSlot = slot(b, sb);

    if (aSlot && bSlot) {
        // Memory to memory would give 0x40 + 6*8 + 6 = 0x76, which is not a load.
        if (sa.memory && sb.memory)
            return invalidOperands("LD");
        // One prefix serves both operands: IXH cannot meet IYL, (IX+d) or a plain H or L.
        if (sa.prefix && sb.prefix && (sa.prefix != sb.prefix || sa.indexed || sb.indexed))
            return invalidOperands("LD");
        // Behind a prefix, fields 4 and 5 name the index halves, so a plain H or L cannot share an
        // instruction with IXH or IXL.
        if ((sa.half && !sb.prefix && (sb.code == 4 || sb.code == 5))
            || (sb.half && !sa.prefix && (sa.code == 4 || sa.code == 5)))
            return invalidOperands("LD");
        // The prefix would also turn (HL) into an indexed form, so a half register and memory
        // cannot meet.
        if (sa.half && sb.memory)
            return invalidOperands("LD");
        if (sb.half && sa.memory)
            return invalidOperands("LD");
        const uint8_t prefix = sa.prefix ? sa.prefix : sb.prefix;
        if (prefix)
            put(prefix);
        // Destination field times 8 plus source field: LD B,C gives 0x40 + 0*8 + 1 = 0x41, and LD
        // A,(IX+5) gives DD 7E 05.
        put(0x40 + sa.code * 8 + sb.code);
        if (sa.indexed)
            return displacement(sa.displacement);
        if (sb.indexed)
            return displacement(sb.displacement);
        return true;
    }
    if (aSlot && b.kind == Operand::Imm)
        return putSlot(sa, 0x06 + sa.code * 8) && immediate8(b.expr);

    if (a.kind == Operand::Reg8 && a.code == 7) {
        switch (b.kind) {
        case Operand::IndBC: put(0x0A); return true;
        case Operand::IndDE: put(0x1A); return true;
        case Operand::IndImm: put(0x3A); return immediate16(b.expr);
        case Operand::RegI:
            put(0xED);
            put(0x57);
            return true;
        case Operand::RegR:
            put(0xED);
            put(0x5F);
            return true;
        default: break;
        }
    }
    if (b.kind == Operand::Reg8 && b.code == 7) {
        switch (a.kind) {
        case Operand::IndBC: put(0x02); return true;
        case Operand::IndDE: put(0x12); return true;
        case Operand::IndImm: put(0x32); return immediate16(a.expr);
        case Operand::RegI:
            put(0xED);
            put(0x47);
            return true;
        case Operand::RegR:
            put(0xED);
            put(0x4F);
            return true;
        default: break;
        }
    }
    if (a.kind == Operand::IndImm) {
        // HL has the short form 0x22; the other pairs need ED plus the rr field, and IX or IY
        // reuse 0x22 behind their prefix.
        if (b.kind == Operand::Reg16 && b.code == 2) {
            put(0x22);
        } else if (b.kind == Operand::Reg16) {
            put(0xED);
            put(0x43 + b.code * 16);
        } else if (b.kind == Operand::Index) {
            put(b.prefix);
            put(0x22);
        } else {
            return invalidOperands("LD");
        }
        return immediate16(a.expr);
    }
    if (a.kind == Operand::Reg16 || a.kind == Operand::Index) {
        const uint8_t prefix = a.kind == Operand::Index ? a.prefix : 0;
        // An index register takes HL's field 2, so it shares HL's opcodes behind the prefix.
        const int code = a.kind == Operand::Index ? 2 : a.code;
        if (b.kind == Operand::Imm) {
            if (prefix)
                put(prefix);
            put(0x01 + code * 16);
            return immediate16(b.expr);
        }
        if (b.kind == Operand::IndImm) {
            // HL and the index registers use the short 0x2A; the other pairs use ED 4B plus rr*16.
            if (code == 2) {
                if (prefix)
                    put(prefix);
                put(0x2A);
            } else {
                put(0xED);
                put(0x4B + code * 16);
            }
            return immediate16(b.expr);
        }
        // Only SP can be loaded from HL or an index register.
        if (a.kind == Operand::Reg16 && code == 3) {
            if (b.kind == Operand::Reg16 && b.code == 2) {
                put(0xF9);
                return true;
            }
            if (b.kind == Operand::Index) {
                put(b.prefix);
                put(0xF9);
                return true;
            }
        }
    }
    return invalidOperands("LD");
}

bool InstructionEncoder::encodeArithmetic(int index, std::string_view mnemonic, const std::vector<Operand> &ops)
{
    // Only operation indexes 0, 1 and 3 have an HL,rr form: 0 unprefixed at 0x09, 1 and 3 behind
    // ED at 0x4A and 0x42, each plus rr*16.
    if (ops.size() == 2 && ops[0].kind == Operand::Reg16 && ops[0].code == 2) {
        if (ops[1].kind != Operand::Reg16)
            return invalidOperands(mnemonic);
        switch (index) {
        case 0: put(0x09 + ops[1].code * 16); return true;
        case 1:
            put(0xED);
            put(0x4A + ops[1].code * 16);
            return true;
        case 3:
            put(0xED);
            put(0x42 + ops[1].code * 16);
            return true;
        default: return invalidOperands(mnemonic);
        }
    }
    // Only index 0 exists for IX or IY; the source may be BC, DE, SP or the same index register in
    // HL's field, so mixing IX with IY or HL is refused.
    if (ops.size() == 2 && ops[0].kind == Operand::Index) {
        if (index != 0)
            return invalidOperands(mnemonic);
        int code;
        if (ops[1].kind == Operand::Reg16 && ops[1].code != 2)
            code = ops[1].code;
        else if (ops[1].kind == Operand::Index && ops[1].prefix == ops[0].prefix)
            code = 2;
        else
            return invalidOperands(mnemonic);
        put(ops[0].prefix);
        put(0x09 + code * 16);
        return true;
    }
    // The 8-bit source is the lone operand, or the second one after A; any other first operand is
    // invalid.
    const Operand *source = nullptr;
    if (ops.size() == 1)
        source = &ops[0];
    else if (ops.size() == 2 && ops[0].kind == Operand::Reg8 && ops[0].code == 7)
        source = &ops[1];
    if (!source)
        return invalidOperands(mnemonic);
    Slot s;
    if (slot(*source, s))
        return putSlot(s, 0x80 + index * 8 + s.code);
    if (source->kind == Operand::Imm) {
        put(0xC6 + index * 8);
        return immediate8(source->expr);
    }
    return invalidOperands(mnemonic);
}

bool InstructionEncoder::encodeIncDec(bool dec, const std::vector<Operand> &ops)
{
    const char *name = dec ? "DEC" : "INC";
    if (ops.size() != 1)
        return invalidOperands(name);
    const Operand &op = ops[0];
    if (op.kind == Operand::Reg16) {
        // Pair code 1 gives 0x03 + 16 = 0x13 for INC and 0x1B for DEC.
        put((dec ? 0x0B : 0x03) + op.code * 16);
        return true;
    }
    if (op.kind == Operand::Index) {
        put(op.prefix);
        put(dec ? 0x2B : 0x23);
        return true;
    }
    Slot s;
    // The 8-bit field sits in bits 3 to 5: INC (IX+d) gives DD 34 d.
    if (slot(op, s))
        return putSlot(s, (dec ? 0x05 : 0x04) + s.code * 8);
    return invalidOperands(name);
}

bool InstructionEncoder::encodeJump(std::string_view mnemonic, const std::vector<Operand> &ops)
{
    const bool isJp = mnemonic == "JP", isJr = mnemonic == "JR", isCall = mnemonic == "CALL";
    if (mnemonic == "RET") {
        if (ops.empty()) {
            put(0xC9);
            return true;
        }
        // cc is the 0..7 condition field, or -1 when the operand is not a condition.
        const int cc = ops.size() == 1 ? ops[0].condition() : -1;
        if (cc < 0)
            return invalidOperands(mnemonic);
        put(0xC0 + cc * 8);
        return true;
    }
    if (mnemonic == "DJNZ") {
        if (ops.size() != 1 || ops[0].kind != Operand::Imm)
            return invalidOperands(mnemonic);
        put(0x10);
        return relative(ops[0].expr);
    }
    if (ops.size() == 1) {
        const Operand &t = ops[0];
        if (isJp && t.kind == Operand::IndHL) {
            put(0xE9);
            return true;
        }
        // Only a bare (IX) or (IY) is accepted, since this jump has no displacement byte.
        if (isJp && t.kind == Operand::IndIndex && t.expr.empty()) {
            put(t.prefix);
            put(0xE9);
            return true;
        }
        if (t.kind != Operand::Imm)
            return invalidOperands(mnemonic);
        if (isJr) {
            put(0x18);
            return relative(t.expr);
        }
        // CALL gives CD here and every other mnemonic reaching this point gives C3.
        put(isCall ? 0xCD : 0xC3);
        return immediate16(t.expr);
    }
    if (ops.size() == 2 && ops[1].kind == Operand::Imm) {
        const int cc = ops[0].condition();
        // JR takes only condition fields 0 to 3; as an example, CALL with field 1 gives 0xC4 + 8 =
        // 0xCC.
        if (cc < 0 || (isJr && cc > 3))
            return invalidOperands(mnemonic);
        if (isJr) {
            put(0x20 + cc * 8);
            return relative(ops[1].expr);
        }
        put((isCall ? 0xC4 : 0xC2) + cc * 8);
        return immediate16(ops[1].expr);
    }
    return invalidOperands(mnemonic);
}

bool InstructionEncoder::encodeExchange(const std::vector<Operand> &ops)
{
    if (ops.size() != 2)
        return invalidOperands("EX");
    const Operand &a = ops[0];
    const Operand &b = ops[1];
    // Order matters: DE,HL is accepted, HL,DE is not.
    if (a.kind == Operand::Reg16 && a.code == 1 && b.kind == Operand::Reg16 && b.code == 2) {
        put(0xEB);
        return true;
    }
    // Old sources write the second AF without its quote.
    if (a.kind == Operand::RegAF && (b.kind == Operand::RegAFAlt || b.kind == Operand::RegAF)) {
        put(0x08);
        return true;
    }
    if (a.kind == Operand::IndSP && b.kind == Operand::Reg16 && b.code == 2) {
        put(0xE3);
        return true;
    }
    if (a.kind == Operand::IndSP && b.kind == Operand::Index) {
        put(b.prefix);
        put(0xE3);
        return true;
    }
    return invalidOperands("EX");
}

bool InstructionEncoder::encodeInOut(bool out, const std::vector<Operand> &ops)
{
    const char *name = out ? "OUT" : "IN";
    if (ops.size() != 2)
        return invalidOperands(name);
    // OUT writes the port first and IN second; after this swap both share the checks below.
    const Operand &reg = out ? ops[1] : ops[0];
    const Operand &port = out ? ops[0] : ops[1];
    // The undocumented forms: `in f,(c)` sets the flags only, `out (c),0`
    // writes zero.
    if (port.kind == Operand::IndC && reg.kind == Operand::Imm
        && (out ? reg.text == "0" : scan::equalsNoCase(reg.text, "F"))) {
        // `f` and `0` are not Reg8 operands, so they arrive as Imm and are told apart by their
        // text.
        put(0xED);
        put(out ? 0x71 : 0x70);
        return true;
    }
    if (reg.kind != Operand::Reg8)
        return invalidOperands(name);
    if (port.kind == Operand::IndC) {
        put(0xED);
        // IN B,(C) gives ED 40 and OUT (C),A gives ED 41 + 7*8 = ED 79.
        put((out ? 0x41 : 0x40) + reg.code * 8);
        return true;
    }
    // Only A has the immediate-port form, and the port is a single byte written after the opcode.
    if (port.kind == Operand::IndImm && reg.code == 7) {
        put(out ? 0xD3 : 0xDB);
        int32_t v = 0;
        bool known = true;
        if (!evaluate(port.expr, v, known))
            return false;
        if (known && (v < 0 || v > 255))
            valueError("port number out of range (0..255): " + std::to_string(v));
        put(v & 0xFF);
        return true;
    }
    return invalidOperands(name);
}

bool InstructionEncoder::encodeShift(int index, const std::vector<Operand> &ops)
{
    Slot s;
    if (ops.size() == 2) {
        // The undocumented copy to a register: `rlc b,(ix+1)` (or with the
        // register after) shifts the memory and leaves the result in B too.
        const bool indexFirst = ops[0].kind == Operand::IndIndex;
        // Either order is accepted; the memory operand must be (IX+d) or (IY+d) and the copy
        // target a plain register.
        const Operand &memory = indexFirst ? ops[0] : ops[1];
        const Operand &reg = indexFirst ? ops[1] : ops[0];
        if (memory.kind != Operand::IndIndex || reg.kind != Operand::Reg8)
            return invalidOperands(m_mnemonic);
        // CB-prefixed indexed forms put the displacement before the last byte: DD CB d op.
        put(memory.prefix);
        put(0xCB);
        if (!displacement(memory.expr))
            return false;
        // The register field takes the place of field 6 and picks where the copy goes.
        put(index * 8 + reg.code);
        return true;
    }
    // Index halves have no rotate or shift form.
    if (ops.size() != 1 || !slot(ops[0], s) || s.half)
        return invalidOperands(m_mnemonic);
    if (s.prefix) {
        put(s.prefix);
        put(0xCB);
        if (!displacement(s.displacement))
            return false;
        put(index * 8 + 6);
        return true;
    }
    // Unprefixed form: CB, then index*8 + field, so index 2 with B gives CB 10.
    put(0xCB);
    put(index * 8 + s.code);
    return true;
}

bool InstructionEncoder::encodeBit(int base, const std::vector<Operand> &ops)
{
    Slot s;
    // RES and SET on (IX+d) may copy the result to a register as well:
    // `res 0,(ix+1),b` (undocumented).
    const bool copy = ops.size() == 3 && ops[1].kind == Operand::IndIndex && ops[2].kind == Operand::Reg8;
    // The bit number must be an Imm operand, and the target must be a register or memory slot
    // other than an index half.
    if ((ops.size() != 2 && !copy) || ops[0].kind != Operand::Imm || !slot(ops[1], s) || s.half)
        return invalidOperands(m_mnemonic);
    int32_t bit = 0;
    bool known = true;
    if (!evaluate(ops[0].expr, bit, known))
        return false;
    if (known && (bit < 0 || bit > 7))
        valueError("bit number must be 0..7, not " + std::to_string(bit));
    // A bad or unknown bit number falls back to 0 so the instruction keeps its length.
    if (!known || bit < 0 || bit > 7)
        bit = 0;
    if (s.prefix) {
        put(s.prefix);
        put(0xCB);
        if (!displacement(s.displacement))
            return false;
        // Bit 3 on (IX+d) gives base + 24 + 6, or the copy register's field in place of 6.
        put(base + bit * 8 + (copy ? ops[2].code : 6));
        return true;
    }
    put(0xCB);
    // Bit 3 on C gives base + 3*8 + 1.
    put(base + bit * 8 + s.code);
    return true;
}

} // namespace z80asm
