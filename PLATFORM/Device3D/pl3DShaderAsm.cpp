/*
 * Turns ps.1.0 to ps.1.3 pixel assembly into GLSL statements, and wraps the result, or a caller's
 * own GLSL text, in reference-counted shader objects. The translator works line by line: it strips
 * the comment, lowers the case, splits off opcode, modifiers and operands, and appends GLSL for
 * the instruction to a growing string. The parsing helpers return false with a message, to which
 * the translator adds the line number. Shader objects take their serials from one shared counter,
 * so that program keys can tell them apart by number.
 */
#include "PLATFORM/Device3D/pl3DShaderAsm.h"

#include <atomic>
#include <cstring>
#include <cctype>
#include <vector>

namespace
{
constexpr uint32_t kMaxInstructions = 64;

// Cursor over the program text, which need not end in a null byte: `end` is one past the last
// character. `line` counts from 1 and is advanced by the translator's loop, not by NextLine, so it
// still names the current line when an error is reported.
struct Reader
{
    const char* p;
    const char* end;
    uint32_t line = 1;
};

std::string Lower(std::string text)
{
    // The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// One logical line: the text up to a newline, without its comment.
bool NextLine(Reader& r, std::string& out)
{
    if (r.p >= r.end)
        return false;
    const char* start = r.p;
    while (r.p < r.end && *r.p != '\n')
        ++r.p;
    out.assign(start, r.p);
    if (r.p < r.end)
        ++r.p;
    // A comment starts at ';' or '//'; a single '/' stays in the text.
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] == ';' || (out[i] == '/' && i + 1 < out.size() && out[i + 1] == '/'))
        {
            out.resize(i);
            break;
        }
    return true;
}

std::string Trim(const std::string& text)
{
    size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1])))
        --b;
    return text.substr(a, b - a);
}

std::vector<std::string> SplitOperands(const std::string& text)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : text)
    {
        if (c == ',')
        {
            parts.push_back(Trim(current));
            current.clear();
        }
        else
            current += c;
    }
    // Blank text gives no operands, but once a comma was seen the last piece counts even when
    // blank: "r0," gives "r0" and "". The wrong count or the empty register name is then refused
    // instead of being overlooked.
    if (!Trim(current).empty() || !parts.empty())
        parts.push_back(Trim(current));
    return parts;
}

struct Register
{
    char kind = 0; // 't', 'r', 'v', 'c'
    uint32_t index = 0;
};

bool ParseRegister(const std::string& text, Register& reg, std::string& error)
{
    // One letter and one or two digits, so the value below stays under 100 and cannot overflow.
    if (text.size() < 2 || text.size() > 3)
    {
        error = "bad register '" + text + "'";
        return false;
    }
    reg.kind = text[0];
    uint32_t limit = 0;
    switch (reg.kind)
    {
    case 't': limit = pl3DPS_MAX_TEXTURES; break;
    case 'r': limit = 2; break;
    case 'v': limit = 2; break;
    case 'c': limit = pl3DPS_CONSTANTS; break;
    default: error = "bad register '" + text + "'"; return false;
    }
    uint32_t value = 0;
    for (size_t i = 1; i < text.size(); ++i)
    {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
        {
            error = "bad register '" + text + "'";
            return false;
        }
        value = value * 10 + uint32_t(text[i] - '0');
    }
    if (value >= limit)
    {
        error = "register '" + text + "' out of range";
        return false;
    }
    reg.index = value;
    return true;
}

// The GLSL name of a parsed register. Kinds 't' and 'r' keep their assembly names, because the
// translated body declares locals called t0 to t3, r0 and r1.
std::string RegisterName(const Register& reg)
{
    if (reg.kind == 'v')
        return reg.index == 0 ? "vDiffuse" : "vSpecular";
    if (reg.kind == 'c')
        return "uPSConst[" + std::to_string(reg.index) + "]";
    return std::string(1, reg.kind) + std::to_string(reg.index);
}

// A source operand as a vec4 expression.
bool ParseSource(std::string text, std::string& expr, std::string& error)
{
    // The parts are peeled off from the outside in: prefix, swizzle after the dot, then suffix,
    // leaving the bare register. The expression is rebuilt in the opposite order. "1-t0_bx2.a"
    // becomes t0.aaaa, then (t0.aaaa * 2.0 - 1.0), then (1.0 - (t0.aaaa * 2.0 - 1.0)).
    bool negate = false, complement = false;
    if (text.size() > 2 && text[0] == '1' && text[1] == '-')
    {
        complement = true;
        text = Trim(text.substr(2));
    }
    else if (!text.empty() && text[0] == '-')
    {
        negate = true;
        text = Trim(text.substr(1));
    }
    std::string swizzle;
    const size_t dot = text.find('.');
    if (dot != std::string::npos)
    {
        swizzle = text.substr(dot + 1);
        text = text.substr(0, dot);
    }
    bool bx2 = false, bias = false;
    if (text.size() > 4 && text.compare(text.size() - 4, 4, "_bx2") == 0)
    {
        bx2 = true;
        text.resize(text.size() - 4);
    }
    else if (text.size() > 5 && text.compare(text.size() - 5, 5, "_bias") == 0)
    {
        bias = true;
        text.resize(text.size() - 5);
    }
    Register reg;
    if (!ParseRegister(text, reg, error))
        return false;
    expr = RegisterName(reg);
    if (swizzle == "a" || swizzle == "aaaa")
        expr += ".aaaa";
    else if (!swizzle.empty() && swizzle != "rgba")
    {
        error = "unsupported source swizzle '." + swizzle + "'";
        return false;
    }
    // Each modifier adds its own parentheses, so the caller can join operands with any operator
    // without changing what is computed first.
    if (bx2)
        expr = "(" + expr + " * 2.0 - 1.0)";
    else if (bias)
        expr = "(" + expr + " - 0.5)";
    if (complement)
        expr = "(1.0 - " + expr + ")";
    else if (negate)
        expr = "(-" + expr + ")";
    return true;
}

// Splits a destination into register and write mask. An empty mask means all four channels, which
// is why "rgba" is cleared. Only 'r' and 't' registers can be written; 'v' and 'c' are inputs.
bool ParseDestination(std::string text, Register& reg, std::string& mask, std::string& error)
{
    mask.clear();
    const size_t dot = text.find('.');
    if (dot != std::string::npos)
    {
        mask = text.substr(dot + 1);
        text = text.substr(0, dot);
        if (mask == "rgba")
            mask.clear();
        else if (mask != "rgb" && mask != "a")
        {
            error = "unsupported write mask '." + mask + "'";
            return false;
        }
    }
    if (!ParseRegister(text, reg, error))
        return false;
    if (reg.kind != 'r' && reg.kind != 't')
    {
        error = "register '" + text + "' cannot be written";
        return false;
    }
    return true;
}
} // namespace

bool pl3DTranslatePixelShader(const char* source, size_t length, pl3DShaderCode& out, std::string& error)
{
    // Cleared first so nothing of an earlier translation survives. The body and texture mask are
    // filled in only at the end, so a failed call leaves them as they are here.
    out = pl3DShaderCode();
    error.clear();
    if (!source)
    {
        error = "no program text";
        return false;
    }
    if (length > pl3DPS_MAX_SOURCE)
    {
        error = "program text longer than " + std::to_string(pl3DPS_MAX_SOURCE) + " bytes";
        return false;
    }
    // The text ends at the first null byte, even when the given length runs past it.
    for (size_t i = 0; i < length; ++i)
        if (source[i] == '\0')
        {
            length = i;
            break;
        }
    Reader r{source, source + length};
    std::string line;
    bool versionSeen = false;
    // The registers start at zero, so a program that reads one before writing it gets a defined
    // value.
    std::string body = "    vec4 r0 = vec4(0.0), r1 = vec4(0.0);\n"
                       "    vec4 t0 = vec4(0.0), t1 = vec4(0.0), t2 = vec4(0.0), t3 = vec4(0.0);\n";
    uint32_t sampled = 0;
    // Returns false so that a caller can set the message and leave in one statement.
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(r.line) + ": " + what;
        return false;
    };
    for (;; ++r.line)
    {
        if (!NextLine(r, line))
            break;
        std::string text = Lower(Trim(line));
        if (text.empty())
            continue;
        if (!versionSeen)
        {
            if (text.rfind("vs.", 0) == 0 || text.rfind("vs_", 0) == 0)
                return fail("vertex-shader assembly is not supported: vertex programs come as GLSL text");
            if (text == "ps.1.0" || text == "ps.1.1" || text == "ps.1.2" || text == "ps.1.3" || text == "ps_1_1" ||
                text == "ps_1_0" || text == "ps_1_2" || text == "ps_1_3")
            {
                versionSeen = true;
                continue;
            }
            // The accepted versions were matched above, so what still starts with "ps" is a
            // version this translator does not handle.
            if (text.rfind("ps", 0) == 0)
                return fail("unsupported version '" + text + "': only ps.1.0 to ps.1.3 assemble, later programs come as GLSL text");
            return fail("the program does not start with its version (ps.1.1)");
        }
        if (text[0] == '+')
            text = Trim(text.substr(1));
        size_t space = 0;
        while (space < text.size() && !std::isspace(static_cast<unsigned char>(text[space])))
            ++space;
        std::string opcode = text.substr(0, space);
        const std::vector<std::string> ops = SplitOperands(Trim(text.substr(space)));
        // Instruction modifiers.
        std::string scale;
        bool saturate = false;
        size_t underscore = opcode.find('_');
        if (underscore != std::string::npos)
        {
            std::string mods = opcode.substr(underscore);
            opcode.resize(underscore);
            // Takes modifiers from the front until none is left. "mul_x2_sat" leaves the opcode
            // "mul", a scale of " * 2.0" and saturate set. A second scale, or a second _sat,
            // matches no branch and is refused as unknown.
            while (!mods.empty())
            {
                if (mods.rfind("_x2", 0) == 0 && scale.empty())
                    scale = " * 2.0", mods.erase(0, 3);
                else if (mods.rfind("_x4", 0) == 0 && scale.empty())
                    scale = " * 4.0", mods.erase(0, 3);
                else if (mods.rfind("_d2", 0) == 0 && scale.empty())
                    scale = " * 0.5", mods.erase(0, 3);
                else if (mods.rfind("_sat", 0) == 0 && !saturate)
                    saturate = true, mods.erase(0, 4);
                else
                    return fail("unknown instruction modifier '" + mods + "'");
            }
        }
        // Texture instructions count too, the version line does not. The 64th instruction passes
        // and the 65th fails.
        if (++out.instructions > kMaxInstructions)
            return fail("more than " + std::to_string(kMaxInstructions) + " instructions");
        std::string err;
        if (opcode == "tex")
        {
            Register reg;
            // The operand count is tested first, so ops[0] is not read from an empty list. A wrong
            // count or register kind leaves err empty, and the general message is used.
            if (ops.size() != 1 || !ParseRegister(ops[0], reg, err) || reg.kind != 't')
                return fail(err.empty() ? "tex takes one texture register" : err);
            if (!scale.empty() || saturate)
                return fail("tex takes no modifier");
            const std::string n = std::to_string(reg.index);
            body += "    t" + n + " = psTex" + n + "(vStage" + n + ");\n";
            // One bit per texture register sampled: programs using t0 and t2 end with mask 5.
            sampled |= 1u << reg.index;
            continue;
        }
        if (opcode == "texbem")
        {
            Register dst, src;
            if (ops.size() != 2 || !ParseRegister(ops[0], dst, err) || !ParseRegister(ops[1], src, err) ||
                dst.kind != 't' || src.kind != 't')
                return fail(err.empty() ? "texbem takes two texture registers" : err);
            // The source has to come from a lower stage, so t0 cannot be the destination.
            if (src.index >= dst.index)
                return fail("texbem reads a texture register below the one it writes");
            if (!scale.empty() || saturate)
                return fail("texbem takes no modifier");
            // Shifts the stage's x and y by the source's red and green through a 2 x 2 matrix held
            // in uBumpEnv: x gains .x * r + .z * g, y gains .y * r + .w * g. The z and w
            // coordinates pass unchanged.
            const std::string n = std::to_string(dst.index), m = "t" + std::to_string(src.index);
            const std::string b = "uBumpEnv[" + n + "]";
            body += "    t" + n + " = psTex" + n + "(vec4(vStage" + n + ".x + " + b + ".x * " + m + ".r + " + b + ".z * " +
                    m + ".g, vStage" + n + ".y + " + b + ".y * " + m + ".r + " + b + ".w * " + m + ".g, vStage" + n +
                    ".zw));\n";
            sampled |= 1u << dst.index;
            continue;
        }
        // Number of source operands; the destination makes one more, hence arity + 1 below.
        uint32_t arity = 0;
        if (opcode == "mov")
            arity = 1;
        else if (opcode == "add" || opcode == "sub" || opcode == "mul" || opcode == "dp3")
            arity = 2;
        else if (opcode == "mad" || opcode == "lrp")
            arity = 3;
        else if (opcode == "def" || opcode == "cnd" || opcode == "texcoord" || opcode == "texkill" || opcode == "nop")
            return fail("instruction '" + opcode + "' is not supported");
        else
            return fail("unknown instruction '" + opcode + "'");
        if (ops.size() != arity + 1)
            return fail(opcode + " takes " + std::to_string(arity + 1) + " operands");
        Register dst;
        std::string mask;
        if (!ParseDestination(ops[0], dst, mask, err))
            return fail(err);
        std::string s[3];
        for (uint32_t i = 0; i < arity; ++i)
            if (!ParseSource(ops[i + 1], s[i], err))
                return fail(err);
        // For lrp, the last branch, the first operand is the weight: at 0.25 the result is a
        // quarter of the second and three quarters of the third. dp3 spreads its single number
        // over all four channels, so that the write mask can pick from them.
        std::string expr;
        if (opcode == "mov")
            expr = s[0];
        else if (opcode == "add")
            expr = s[0] + " + " + s[1];
        else if (opcode == "sub")
            expr = s[0] + " - " + s[1];
        else if (opcode == "mul")
            expr = s[0] + " * " + s[1];
        else if (opcode == "dp3")
            expr = "vec4(dot(" + s[0] + ".rgb, " + s[1] + ".rgb))";
        else if (opcode == "mad")
            expr = s[0] + " * " + s[1] + " + " + s[2];
        else
            expr = s[0] + " * " + s[1] + " + (1.0 - " + s[0] + ") * " + s[2];
        // Scaling comes before the clamp: 0.8 with _x2 gives 1.6 and is stored as 1.0. Without
        // _sat, negative results down to -1 are kept.
        const std::string lo = saturate ? "0.0" : "-1.0";
        const std::string d = RegisterName(dst);
        // The result goes through a local x in its own braces, so each instruction can reuse the
        // name and a masked write leaves the other channels of the register untouched.
        body += "    { vec4 x = clamp((" + expr + ")" + scale + ", " + lo + ", 1.0); ";
        if (mask == "rgb")
            body += d + ".rgb = x.rgb; }\n";
        else if (mask == "a")
            body += d + ".a = x.a; }\n";
        else
            body += d + " = x; }\n";
    }
    if (!versionSeen)
        return fail("empty program: no version line");
    // Whatever r0 holds at the end is the program's colour.
    body += "    psColor = clamp(r0, 0.0, 1.0);\n";
    out.body = body;
    out.textureMask = sampled;
    return true;
}

namespace
{
// Incremented before use, so the first serial is 1 and 0 stays free to mean "no shader" in the
// program key. Pixel and vertex shaders draw from the same counter.
std::atomic<uint32_t> s_serial{0};
}

pl3DPixelShader::pl3DPixelShader(const pl3DShaderCode& code) : m_code(code), m_serial(++s_serial)
{
}

// Finds `name` only as a whole identifier: "uStage1" is not found in "uStage10", because the
// character after the match continues the word. It is a plain text search, so a mention inside a
// GLSL comment counts as well.
bool pl3DNamesIdentifier(const std::string& text, const std::string& name)
{
    size_t at = 0;
    const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    while ((at = text.find(name, at)) != std::string::npos)
    {
        const size_t end = at + name.size();
        if ((at == 0 || !word(text[at - 1])) && (end >= text.size() || !word(text[end])))
            return true;
        at = end;
    }
    return false;
}

pl3DPixelShader::pl3DPixelShader(std::string glsl) : m_glsl(std::move(glsl)), m_serial(++s_serial)
{
    // GLSL text has no tex instructions to count, so a stage is taken as used when its uStage or
    // vStage name appears. The search reads m_glsl because the parameter has been moved from.
    for (uint32_t s = 0; s < 8; ++s)
        if (pl3DNamesIdentifier(m_glsl, "uStage" + std::to_string(s)) || pl3DNamesIdentifier(m_glsl, "vStage" + std::to_string(s)))
            m_code.textureMask |= 1u << s;
}

uint32_t pl3DPixelShader::Release()
{
    // The count is copied to a local because m_refs is gone once the object deletes itself.
    const uint32_t left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

pl3DVertexShader::pl3DVertexShader(std::string glsl) : m_glsl(std::move(glsl)), m_serial(++s_serial)
{
}

uint32_t pl3DVertexShader::Release()
{
    const uint32_t left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

// Tells GLSL text from assembly by its start: only white space may come before "#version". A
// comment ahead of it makes the answer false.
bool pl3DIsGlsl(const char* source, size_t length)
{
    if (!source)
        return false;
    size_t i = 0;
    while (i < length && std::isspace(static_cast<unsigned char>(source[i])))
        ++i;
    return length - i >= 8 && std::memcmp(source + i, "#version", 8) == 0;
}

namespace
{
bool GlslText(const char* source, size_t length, std::string* error)
{
    // This test also turns away a null source, so memchr below gets a real pointer.
    if (!pl3DIsGlsl(source, length))
    {
        if (error)
            *error = "not GLSL text: the first line must be a #version line";
        return false;
    }
    if (length > 4 * pl3DPS_MAX_SOURCE || std::memchr(source, 0, length))
    {
        if (error)
            *error = "GLSL text too long or holding a null byte";
        return false;
    }
    return true;
}
} // namespace

pl3DResult pl3DCreateGlslPixelShader(const char* source, size_t length, pl3DPixelShader** out, std::string* error)
{
    // Cleared before the checks, so a failed call leaves the caller with null. A null `out` checks
    // the text without making a shader.
    if (out)
        *out = nullptr;
    if (!GlslText(source, length, error))
        return pl3DERR_INVALIDCALL;
    if (out)
        *out = new pl3DPixelShader(std::string(source, length));
    return pl3D_OK;
}

pl3DResult pl3DCreateVertexShader(const char* source, size_t length, pl3DVertexShader** out, std::string* error)
{
    if (out)
        *out = nullptr;
    if (!GlslText(source, length, error))
        return pl3DERR_INVALIDCALL;
    if (out)
        *out = new pl3DVertexShader(std::string(source, length));
    return pl3D_OK;
}

pl3DResult pl3DXAssembleShader(const char* source, size_t length, pl3DPixelShader** out, std::string* error)
{
    if (out)
        *out = nullptr;
    pl3DShaderCode code;
    // The translator needs a string to write to, while the caller's `error` may be null.
    std::string message;
    if (!pl3DTranslatePixelShader(source, length, code, message))
    {
        if (error)
            *error = message;
        return pl3DERR_INVALIDCALL;
    }
    if (out)
        *out = new pl3DPixelShader(code);
    return pl3D_OK;
}
