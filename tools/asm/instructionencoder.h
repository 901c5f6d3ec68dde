#pragma once

#include "expression.h"
#include "operand.h"
#include "wordtable.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace z80asm {

// Turns one Z80 instruction (mnemonic and operand text) into its bytes. The
// length never depends on the values of the operands, so the first pass can
// lay out addresses while labels are still unknown; range checks run on every
// value that is known.
class InstructionEncoder {
public:
    enum class Outcome { Ok, UnknownMnemonic, Error };

    // `evaluator` works at the address where the instruction starts.
    InstructionEncoder(const ExpressionEvaluator &evaluator, int32_t address);

    // `mnemonic` is upper case. Appends the bytes to `out`; on Error, `error()`
    // says why. A wrong value (out of range, undefined) still leaves the bytes of
    // the instruction in `out`, so its length is kept; wrong operands leave none.
    Outcome encode(std::string_view mnemonic, std::string_view operands, std::vector<uint8_t> &out);

    const std::string &error() const { return m_error; }

    static bool isMnemonic(std::string_view mnemonic);

private:
    // An operand that fits the 3-bit register field: B C D E H L (HL) A, the
    // index halves and (IX+d)/(IY+d).
    struct Slot {
        int code = 0;
        uint8_t prefix = 0;
        bool memory = false;  // (HL) or (IX+d)
        bool indexed = false; // (IX+d): a displacement byte follows the opcode
        bool half = false;    // IXH IXL IYH IYL
        std::string_view displacement;
    };

    // Encodes with the operands as classified; false leaves `m_error` set.
    bool encodeOperands(const wordtable::Word &word, const std::vector<Operand> &ops);
    bool fail(std::string message);
    void valueError(std::string message);
    bool invalidOperands(std::string_view mnemonic);
    bool evaluate(std::string_view expr, int32_t &value, bool &known);
    bool immediate8(std::string_view expr);
    bool immediate16(std::string_view expr);
    bool displacement(std::string_view expr);
    bool relative(std::string_view expr);
    void put(int byte);
    static bool slot(const Operand &op, Slot &s);
    bool putSlot(const Slot &s, int opcode);

    bool encodeLoad(const std::vector<Operand> &ops);
    bool encodeArithmetic(int index, std::string_view mnemonic, const std::vector<Operand> &ops);
    bool encodeIncDec(bool dec, const std::vector<Operand> &ops);
    bool encodeJump(std::string_view mnemonic, const std::vector<Operand> &ops);
    bool encodeExchange(const std::vector<Operand> &ops);
    bool encodeInOut(bool out, const std::vector<Operand> &ops);
    bool encodeShift(int index, const std::vector<Operand> &ops);
    bool encodeBit(int base, const std::vector<Operand> &ops);

    const ExpressionEvaluator &m_evaluator;
    int32_t m_address;
    std::vector<uint8_t> *m_out = nullptr;
    std::string m_error;
    bool m_invalidOperands = false; // the operands fit no form of the instruction
    std::string_view m_mnemonic;
};

} // namespace z80asm
