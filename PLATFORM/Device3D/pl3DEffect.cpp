/*
 * Turns effect text into parameters, shader bodies and techniques, and applies a technique's
 * passes to the device as GL programs. The text runs through Expand, Lexer and pl3DEffectParser,
 * after which Parse moves the parameter nodes into one fixed array whose element addresses serve
 * as handles. Setters raise a serial on the node and a change count on the effect; Upload compares
 * both with what a Program last received and sends the difference. Drawing runs Begin, BeginPass,
 * CommitChanges for values set inside the pass, EndPass, End. Bodies are checked at creation,
 * while a pair of them is linked at the first BeginPass that picks it.
 */
#include "PLATFORM/Device3D/pl3DEffect.h"

#include "PLATFORM/Device3D/pl3DBaseTexture.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DEffectStateManager.h"
#include "PLATFORM/Device3D/pl3DGL.h"
#include "PLATFORM/Device3D/pl3DInclude.h"
#include "PLATFORM/Device3D/pl3DReport.h"

#include <cctype>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_map>

namespace
{
// The effect text is depth 0 and the test is depth >= 16, so includes nest at most 16 levels deep.
// The limit is also what ends a file that includes itself.
constexpr uint32_t kMaxIncludeDepth = 16;
constexpr uint32_t kMaxSource = 1u << 20;   // bytes of effect text after includes
constexpr uint32_t kMaxElements = 256;      // elements of one array parameter
// An array counts one node for itself, one per element and one per member of each element. A
// 256-element array of a struct with 15 plain members needs 1 + 256 * 16 = 4097 nodes and is
// refused; with 14 members it needs 3841 and passes.
constexpr uint32_t kMaxNodes = 4096;        // parameters, elements and members of one effect
constexpr uint32_t kMaxBodies = 256;        // bodies of one shader array (the game people hold 251)

// Compares without regard to ASCII case, for state and value names. Keywords and type names are
// compared exactly by the parser. The casts to unsigned char matter: tolower is undefined for a
// negative char.
bool EqualNoCase(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The source after includes: its text, and for each line the file and line it came from.
struct Source
{
    std::string text;
    // One entry is added for each newline Expand appends, so an index here equals the line count
    // the Lexer keeps. Text appended without an entry would shift the place given for every later
    // error.
    std::vector<std::pair<std::string, uint32_t>> origin; // by line of `text`, 0-based
};

// Copies the text line by line into `out`, and puts the lines of an included file where its
// #include line stood. Recursion shares `out` and `errors`, so the size limit covers the whole
// expansion and the first failure ends it at every level. `file` and `line` describe the text at
// hand, not the expanded one; they are what the origin entries record.
bool Expand(const std::string& file, const std::string& text, pl3DInclude* include, uint32_t depth, Source& out,
            std::string& errors)
{
    uint32_t line = 1;
    size_t at = 0;
    // The test is <= so that text after the last newline, even when empty, still makes a line.
    // "a\n" gives two lines, "a" and an empty one, and an empty text gives one empty line.
    while (at <= text.size())
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string current = text.substr(at, end - at);
        if (!current.empty() && current.back() == '\r')
            current.pop_back();
        size_t first = current.find_first_not_of(" \t");
        // Looks only at the start of the line, after blanks. Comments are not stripped yet at this
        // point, so an #include that begins a line inside a block comment is opened too.
        if (first != std::string::npos && current.compare(first, 8, "#include") == 0)
        {
            const size_t open = current.find('"', first);
            const size_t close = open == std::string::npos ? open : current.find('"', open + 1);
            if (close == std::string::npos)
            {
                errors += file + "(" + std::to_string(line) + "): #include needs a quoted name\n";
                return false;
            }
            const std::string name = current.substr(open + 1, close - open - 1);
            if (depth >= kMaxIncludeDepth)
            {
                errors += file + "(" + std::to_string(line) + "): #include nested too deep\n";
                return false;
            }
            const void* data = nullptr;
            uint32_t bytes = 0;
            if (!include || include->Open(pl3DINCLUDE_LOCAL, name.c_str(), nullptr, &data, &bytes) != pl3D_OK || !data)
            {
                errors += file + "(" + std::to_string(line) + "): cannot open include file \"" + name + "\"\n";
                return false;
            }
            // The text is copied before Close, since the buffer belongs to the include handler and
            // must not be read afterwards. Closing before the recursion also means one buffer is
            // open at a time, however deep the includes go.
            const std::string included(static_cast<const char*>(data), bytes);
            include->Close(data);
            if (!Expand(name, included, include, depth + 1, out, errors))
                return false;
        }
        else
        {
            out.text += current;
            out.text += '\n';
            out.origin.emplace_back(file, line);
        }
        if (out.text.size() > kMaxSource)
        {
            errors += file + ": effect text longer than " + std::to_string(kMaxSource) + " bytes\n";
            return false;
        }
        ++line;
        at = end + 1;
    }
    return true;
}

// A piece of the effect text. STRING and BODY carry their text without the quotes or the outer
// braces, PUNCT is one character, and END has empty text.
struct Token
{
    enum Kind { END, NAME, NUMBER, STRING, PUNCT, BODY } kind = END;
    std::string text;
    uint32_t line = 0; // 0-based line of the expanded text
};

// Cuts the expanded source into tokens on demand. It keeps references to the source and the
// macros, so both must outlive it. After the last token, Next goes on returning END with success;
// false means a malformed string or glsl body whose message is already in `errors`.
class Lexer
{
public:
    Lexer(const Source& source, const std::map<std::string, std::string>& macros) : m_s(source), m_macros(macros) {}

    bool Next(Token& t, std::string& errors)
    {
        Skip();
        t = Token();
        t.line = m_line;
        if (m_at >= m_s.text.size())
            return true;
        const char c = m_s.text[m_at];
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_')
        {
            size_t end = m_at;
            while (end < m_s.text.size() &&
                   (std::isalnum(static_cast<unsigned char>(m_s.text[end])) || m_s.text[end] == '_'))
                ++end;
            t.kind = Token::NAME;
            t.text = m_s.text.substr(m_at, end - m_at);
            m_at = end;
            // A macro stands for one whole token and its definition is not scanned again: a
            // definition of "a b" becomes a single NAME. One starting with a digit or '-' becomes
            // a NUMBER, which lets a macro supply an array size or a body index. Text inside glsl
            // bodies does not pass through here; BodySource gives it the macros as #define lines.
            auto macro = m_macros.find(t.text);
            if (macro != m_macros.end())
            {
                t.text = macro->second;
                t.kind = !t.text.empty() && (std::isdigit(static_cast<unsigned char>(t.text[0])) || t.text[0] == '-')
                             ? Token::NUMBER
                             : Token::NAME;
            }
            if (t.text == "glsl")
                return Body(t, errors);
            return true;
        }
        // Takes signs and letters along without checking the form, so "-1.5e-3" and "0xFF" arrive
        // as one token each. So does "1-2", which Number then refuses. Judging the digits is left
        // to the parser, which knows whether it wants an integer, a float or a state value.
        if (std::isdigit(static_cast<unsigned char>(c)) || (c == '-' || c == '.'))
        {
            size_t end = m_at + 1;
            while (end < m_s.text.size() && (std::isalnum(static_cast<unsigned char>(m_s.text[end])) ||
                                              m_s.text[end] == '.' || m_s.text[end] == '-' || m_s.text[end] == '+'))
                ++end;
            t.kind = Token::NUMBER;
            t.text = m_s.text.substr(m_at, end - m_at);
            m_at = end;
            return true;
        }
        if (c == '"')
        {
            const size_t close = m_s.text.find('"', m_at + 1);
            if (close == std::string::npos)
                return Fail(errors, "unterminated string");
            t.kind = Token::STRING;
            t.text = m_s.text.substr(m_at + 1, close - m_at - 1);
            Advance(close + 1);
            return true;
        }
        t.kind = Token::PUNCT;
        t.text = std::string(1, c);
        Advance(m_at + 1);
        return true;
    }

    // Turns a line of the expanded text into "file(line)" of the file it was written in. The line
    // after the last entry, where END usually lies, gives the last file with "(end)".
    std::string Where(uint32_t line) const
    {
        if (line < m_s.origin.size())
            return m_s.origin[line].first + "(" + std::to_string(m_s.origin[line].second) + ")";
        return m_s.origin.empty() ? "effect" : m_s.origin.back().first + "(end)";
    }
    // The line in its own file of a line of the expanded source (1 when unknown).
    uint32_t FileLine(uint32_t line) const
    {
        return line < m_s.origin.size() ? uint32_t(m_s.origin[line].second) : 1u;
    }
    // Reports at the place reached by the lexer itself. The parser has its own Fail, which uses
    // the line of its current token instead.
    bool Fail(std::string& errors, const std::string& what) const
    {
        errors += Where(m_line) + ": " + what + "\n";
        return false;
    }

private:
    // Moves forward and counts the newlines passed. Tokens that can hold a newline must move
    // through here; names and numbers cannot, so they set m_at directly. It stops at the end of
    // the text, which keeps m_at a valid position for the compare calls in Skip.
    void Advance(size_t to)
    {
        for (; m_at < to && m_at < m_s.text.size(); ++m_at)
            if (m_s.text[m_at] == '\n')
                ++m_line;
    }
    void Skip()
    {
        for (;;)
        {
            while (m_at < m_s.text.size() && std::isspace(static_cast<unsigned char>(m_s.text[m_at])))
                Advance(m_at + 1);
            if (m_s.text.compare(m_at, 2, "//") == 0)
            {
                // Stops on the newline rather than past it, so the whitespace loop above takes it
                // through Advance and the line is counted.
                while (m_at < m_s.text.size() && m_s.text[m_at] != '\n')
                    ++m_at;
                continue;
            }
            if (m_s.text.compare(m_at, 2, "/*") == 0)
            {
                const size_t close = m_s.text.find("*/", m_at + 2);
                // A block comment without its end swallows the rest of the text, and the next
                // token is END.
                Advance(close == std::string::npos ? m_s.text.size() : close + 2);
                continue;
            }
            return;
        }
    }
    // "glsl { ... }": the text between the braces, braces balanced.
    bool Body(Token& t, std::string& errors)
    {
        Skip();
        if (m_at >= m_s.text.size() || m_s.text[m_at] != '{')
            return Fail(errors, "glsl needs a body in braces");
        const uint32_t firstLine = m_line;
        // The scan starts on the '{' itself, so depth is at least 1 before any '}' is met and the
        // decrement cannot wrap. Braces in comments inside the body count as well, so they have to
        // balance.
        size_t depth = 0, at = m_at;
        for (; at < m_s.text.size(); ++at)
        {
            if (m_s.text[at] == '{')
                ++depth;
            else if (m_s.text[at] == '}' && --depth == 0)
                break;
        }
        if (at >= m_s.text.size())
            return Fail(errors, "glsl body without its closing brace");
        t.kind = Token::BODY;
        t.text = m_s.text.substr(m_at + 1, at - m_at - 1);
        // The line of the opening brace, not of the word glsl: the text kept begins right after
        // that brace, and BodySource numbers the compiler's lines from here.
        t.line = firstLine;
        Advance(at + 1);
        return true;
    }

    const Source& m_s;
    const std::map<std::string, std::string>& m_macros;
    size_t m_at = 0;
    uint32_t m_line = 0;
};

// A type as the parser reads it. floats is 1 to 4 for a scalar or vector, 16 for float4x4 and 0
// for anything else; structIndex points into the parser's `structs` and is -1 unless type is
// TYPE_STRUCT.
struct FieldType
{
    uint32_t type = 0; // TYPE_FLOAT, INT, BOOL, TEXTURE, STRUCT
    uint32_t floats = 0;
    int32_t structIndex = -1;
};

// Maps a float count of 16 to "mat4" through the default case. Structs and textures would fall
// there too, so callers name structs themselves and keep textures out.
const char* GLSLType(const FieldType& f)
{
    if (f.type == pl3DEffect::TYPE_INT)
        return "int";
    if (f.type == pl3DEffect::TYPE_BOOL)
        return "bool";
    switch (f.floats)
    {
    case 1: return "float";
    case 2: return "vec2";
    case 3: return "vec3";
    case 4: return "vec4";
    default: return "mat4";
    }
}

// Render states by their Direct3D names.
const std::pair<const char*, uint32_t> kRenderStates[] = {
    {"ZEnable", pl3DRS_ZENABLE}, {"FillMode", pl3DRS_FILLMODE}, {"ZWriteEnable", pl3DRS_ZWRITEENABLE},
    {"AlphaTestEnable", pl3DRS_ALPHATESTENABLE}, {"SrcBlend", pl3DRS_SRCBLEND}, {"DestBlend", pl3DRS_DESTBLEND},
    {"CullMode", pl3DRS_CULLMODE}, {"ZFunc", pl3DRS_ZFUNC}, {"AlphaRef", pl3DRS_ALPHAREF},
    {"AlphaFunc", pl3DRS_ALPHAFUNC}, {"AlphaBlendEnable", pl3DRS_ALPHABLENDENABLE}, {"FogEnable", pl3DRS_FOGENABLE},
    {"StencilEnable", pl3DRS_STENCILENABLE}, {"StencilFunc", pl3DRS_STENCILFUNC}, {"StencilRef", pl3DRS_STENCILREF},
    {"StencilPass", pl3DRS_STENCILPASS}, {"TextureFactor", pl3DRS_TEXTUREFACTOR}, {"Lighting", pl3DRS_LIGHTING},
    {"ColorWriteEnable", pl3DRS_COLORWRITEENABLE}, {"BlendOp", pl3DRS_BLENDOP}, {"DepthBias", pl3DRS_DEPTHBIAS},
    {"SlopeScaleDepthBias", pl3DRS_SLOPESCALEDEPTHBIAS}, {"Ambient", pl3DRS_AMBIENT},
};
const std::pair<const char*, uint32_t> kSamplerStates[] = {
    {"AddressU", pl3DSAMP_ADDRESSU}, {"AddressV", pl3DSAMP_ADDRESSV}, {"AddressW", pl3DSAMP_ADDRESSW},
    {"MagFilter", pl3DSAMP_MAGFILTER}, {"MinFilter", pl3DSAMP_MINFILTER}, {"MipFilter", pl3DSAMP_MIPFILTER},
};
// One list serves every state: the state on the left of the assignment is not considered when a
// value name is looked up. Lookup takes the first match, so a name added a second time with
// another number would not be reached.
const std::pair<const char*, uint32_t> kValues[] = {
    {"True", 1}, {"False", 0}, {"None", pl3DCULL_NONE}, {"CW", pl3DCULL_CW}, {"CCW", pl3DCULL_CCW},
    {"Zero", pl3DBLEND_ZERO}, {"One", pl3DBLEND_ONE}, {"SrcColor", pl3DBLEND_SRCCOLOR},
    {"InvSrcColor", pl3DBLEND_INVSRCCOLOR}, {"SrcAlpha", pl3DBLEND_SRCALPHA}, {"InvSrcAlpha", pl3DBLEND_INVSRCALPHA},
    {"DestAlpha", pl3DBLEND_DESTALPHA}, {"InvDestAlpha", pl3DBLEND_INVDESTALPHA}, {"DestColor", pl3DBLEND_DESTCOLOR},
    {"InvDestColor", pl3DBLEND_INVDESTCOLOR}, {"Never", pl3DCMP_NEVER}, {"Less", pl3DCMP_LESS},
    {"Equal", pl3DCMP_EQUAL}, {"LessEqual", pl3DCMP_LESSEQUAL}, {"Greater", pl3DCMP_GREATER},
    {"NotEqual", pl3DCMP_NOTEQUAL}, {"GreaterEqual", pl3DCMP_GREATEREQUAL}, {"Always", pl3DCMP_ALWAYS},
    {"Point", pl3DTEXF_POINT}, {"Linear", pl3DTEXF_LINEAR}, {"Wireframe", pl3DFILL_WIREFRAME},
    {"Solid", pl3DFILL_SOLID}, {"Wrap", pl3DTADDRESS_WRAP}, {"Mirror", pl3DTADDRESS_MIRROR},
    {"Clamp", pl3DTADDRESS_CLAMP}, {"Add", pl3DBLENDOP_ADD},
};

// Leaves `out` untouched when the name is not in the table, which lets ParsePass try the sampler
// table and then the render table with the same field.
template <size_t N>
bool Lookup(const std::pair<const char*, uint32_t> (&table)[N], const std::string& name, uint32_t& out)
{
    for (const auto& entry : table)
        if (EqualNoCase(name, entry.first))
        {
            out = entry.second;
            return true;
        }
    return false;
}

// Maps the input names a vertex body may use to the usage and usage index of the vertex
// declaration. kSemanticLocations runs parallel to it, so an entry added or moved here needs the
// same change there.
const std::pair<const char*, std::pair<uint8_t, uint8_t>> kSemantics[] = {
    {"POSITION", {pl3DDECLUSAGE_POSITION, 0}}, {"NORMAL", {pl3DDECLUSAGE_NORMAL, 0}},
    {"COLOR0", {pl3DDECLUSAGE_COLOR, 0}},      {"COLOR1", {pl3DDECLUSAGE_COLOR, 1}},
    {"TEXCOORD0", {pl3DDECLUSAGE_TEXCOORD, 0}}, {"TEXCOORD1", {pl3DDECLUSAGE_TEXCOORD, 1}},
    {"TEXCOORD2", {pl3DDECLUSAGE_TEXCOORD, 2}}, {"TEXCOORD3", {pl3DDECLUSAGE_TEXCOORD, 3}},
    {"TEXCOORD4", {pl3DDECLUSAGE_TEXCOORD, 4}}, {"TEXCOORD5", {pl3DDECLUSAGE_TEXCOORD, 5}},
    {"TEXCOORD6", {pl3DDECLUSAGE_TEXCOORD, 6}}, {"TEXCOORD7", {pl3DDECLUSAGE_TEXCOORD, 7}},
    {"TANGENT", {pl3DDECLUSAGE_TANGENT, 0}},    {"BINORMAL", {pl3DDECLUSAGE_BINORMAL, 0}},
    {"BLENDWEIGHT", {pl3DDECLUSAGE_BLENDWEIGHT, 0}}, {"BLENDINDICES", {pl3DDECLUSAGE_BLENDINDICES, 0}},
    {"PSIZE", {pl3DDECLUSAGE_PSIZE, 0}},
};
// Attribute location by the position of the name in kSemantics: POSITION is 0, TEXCOORD0 is 4,
// TANGENT is 15. The entry of -1, for BINORMAL, is not bound, and the linker picks its place; the
// other sixteen names use up locations 0 to 15.
const int32_t kSemanticLocations[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, -1, 12, 13, 14};

// Whether the body declares `in <type> NAME;` (a vertex input named by its semantic).
bool DeclaresInput(const std::string& body, const char* name)
{
    size_t at = 0;
    const size_t n = std::strlen(name);
    while ((at = body.find(name, at)) != std::string::npos)
    {
        // The name must stand as a whole identifier, so COLOR1 is not found inside COLOR10 or
        // vCOLOR1.
        const bool startOk = at == 0 || !(std::isalnum(static_cast<unsigned char>(body[at - 1])) || body[at - 1] == '_');
        const bool endOk = at + n >= body.size() || !(std::isalnum(static_cast<unsigned char>(body[at + n])) || body[at + n] == '_');
        if (startOk && endOk)
        {
            // Only the part of the same line before the name is searched. "in vec3 NORMAL;"
            // matches because "in vec3 " comes first; a later use such as "n = NORMAL;" does not,
            // and the search moves on to the next occurrence.
            const size_t lineStart = body.rfind('\n', at);
            const std::string before = body.substr(lineStart == std::string::npos ? 0 : lineStart + 1,
                                                   at - (lineStart == std::string::npos ? 0 : lineStart + 1));
            if (before.find("in ") != std::string::npos)
                return true;
        }
        at += n;
    }
    return false;
}
} // namespace

// One parameter, array element or struct member. Arrays and structs hold children and no value of
// their own; leaves hold a value in `values`, `integer` or `texture` according to type. Addresses
// of nodes are given out as handles, so a node must not move once Parse has finished.
struct pl3DEffect::Node
{
    std::string name;     // the top-level name or the member name ("" for an element)
    std::string path;     // the GLSL path of a leaf ("LightArray[2].PosObjSpace")
    uint32_t type = 0;    // TYPE_*
    uint32_t floats = 0;  // float values: 1 to 4, or 16
    // Pointers to other nodes of the same effect, not owned. Parse redirects them when the nodes
    // move into the final array.
    std::vector<Node*> children;
    float values[16] = {};
    int32_t integer = 0;
    // Holds one reference, taken by SetTexture and given back when the texture is replaced or the
    // effect is destroyed.
    pl3DBaseTexture* texture = nullptr;
    // Starts at 1 while a new program's `uploaded` entries start at 0, so the first time Upload
    // walks the leaves each one differs and is sent.
    uint32_t serial = 1; // grows with each change
    uint32_t index = 0;  // its place among the effect's nodes
};

// One glsl body with its compile state. The shader object in `compiled` belongs to the body, is
// shared by every program linked from it and lives as long as the effect.
struct pl3DEffect::Body
{
    std::string text;
    uint32_t line = 0;
    std::string where;      // "file(line)" of the body's first line
    uint32_t fileLine = 1;  // that line in its file: the compiler's messages count from it
    uint32_t compiled = 0;  // the GL shader object once compiled
    bool failed = false;    // did not compile (reported once)
};

struct pl3DEffect::Shader
{
    std::string name;
    bool vertex = false;
    bool array = false;
    std::vector<Body> bodies;
};

// One line of a pass other than its shader choice. `index` is the stage or sampler, 0 when none
// was written; `state` and `value` are unused for TEXTURE, which reads the parameter's texture
// when the pass begins.
struct pl3DEffect::Assignment
{
    enum Kind { RENDER, SAMPLER, TEXTURE } kind = RENDER;
    uint32_t state = 0, index = 0, value = 0;
    std::string parameter; // TEXTURE: the texture parameter
    const Node* node = nullptr; // that parameter, found when the effect is made
};

// Shaders are pointed to, not owned; they stay put because the effect holds them through
// unique_ptr. A body is picked by the int parameter when an index node is set, otherwise by the
// fixed index.
struct pl3DEffect::Pass
{
    std::string name;
    const Shader* vertex = nullptr;
    const Shader* pixel = nullptr;
    std::string vertexIndexName, pixelIndexName; // an int parameter choosing the body
    const Node* vertexIndexNode = nullptr;          // those parameters, found when the effect is made
    const Node* pixelIndexNode = nullptr;
    int32_t vertexIndex = 0, pixelIndex = 0;
    std::vector<Assignment> assignments;
    // The program last chosen for this pass and the bodies it was chosen for (a cache).
    mutable int32_t chosenVertex = -1, chosenPixel = -1;
    // Owned by m_programs. An entry there is not removed before the effect dies, so the pointer
    // stays good, and a failed program is remembered in the same way.
    mutable Program* chosen = nullptr;
};

struct pl3DEffect::Technique
{
    std::string name;
    std::vector<Pass> passes;
};

// A linked pair of bodies and the record of what it was last sent. Uniform values stay with a GL
// program, so this record lets Upload skip what has not changed, separately for each program.
struct pl3DEffect::Program
{
    uint32_t program = 0;
    bool failed = false;
    std::vector<std::pair<const Node*, int32_t>> locations; // leaves and their uniform locations
    std::vector<uint32_t> uploaded;                         // serial of each leaf when last sent
    uint64_t changesSent = 0;                               // the effect's change count when last sent
    uint64_t constantsSent = 0;                             // the device's constants version last sent
    // -1 when the linked program does not use that constant array, which is then not uploaded.
    int32_t constants = -1;
    int32_t pixelConstants = -1;
};

pl3DEffect::pl3DEffect() = default;

// Frees GL objects only where some were made, so an effect that was parsed but not compiled makes
// no GL calls here. The device reference goes last, so the device outlives the objects and
// textures being let go. m_device is unset when creation failed, and then there is nothing to give
// back.
pl3DEffect::~pl3DEffect()
{
    for (auto& [key, program] : m_programs)
        if (program->program)
            glDeleteProgram(program->program);
    for (auto& shader : m_shaders)
        for (Body& body : shader->bodies)
            if (body.compiled)
                glDeleteShader(body.compiled);
    for (Node& node : m_nodes)
        if (node.texture)
            node.texture->Release();
    if (m_device)
        m_device->Release();
}

uint32_t pl3DEffect::Release()
{
    // The count is kept in a local because m_refs no longer exists after the delete.
    const uint32_t left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

// Recursive-descent parser with one token of look-ahead: `t` is the token not yet consumed, and
// the helpers test it and then Advance past it. Shaders, techniques and roots go straight into the
// effect, while nodes and the GLSL declarations are kept here until Parse takes them. Names must
// be declared before they are used, since look-ups see only what has been read so far.
struct pl3DEffectParser
{
    Lexer& lex;
    std::string& errors;
    pl3DEffect& fx;
    Token t;
    // Once false it stays false. Only the first failure writes a message, and the loops test it to
    // stop.
    bool ok = true;

    pl3DEffectParser(Lexer& lexer, std::string& messages, pl3DEffect& effect) : lex(lexer), errors(messages), fx(effect) {}

    struct StructType
    {
        std::string name;
        std::vector<std::pair<std::string, FieldType>> fields;
    };
    std::vector<StructType> structs;

    // The lexer has already written its message when Next fails, so this sets `ok` without going
    // through Fail; a later Fail then adds nothing.
    bool Advance()
    {
        if (!lex.Next(t, errors))
            return ok = false;
        return true;
    }
    // Returns false so that a caller can write `return Fail(...)`. The place comes from the
    // current token, so call it before moving past the token at fault.
    bool Fail(const std::string& what)
    {
        if (ok)
            errors += lex.Where(t.line) + ": " + what + "\n";
        return ok = false;
    }
    bool Expect(const char* punct)
    {
        if (t.kind != Token::PUNCT || t.text != punct)
            return Fail(std::string("'") + punct + "' expected" + (t.text.empty() ? "" : " before '" + t.text + "'"));
        return Advance();
    }
    bool IsPunct(const char* p) const { return t.kind == Token::PUNCT && t.text == p; }
    bool Name(std::string& out)
    {
        if (t.kind != Token::NAME)
            return Fail("a name expected" + (t.text.empty() ? std::string() : " before '" + t.text + "'"));
        out = t.text;
        return Advance();
    }
    // Accepts whole decimal numbers from lo to hi inclusive. strtoll has to consume the entire
    // token, so "0x10", "1.5" and "1-2" are refused, and a number too large for long long
    // saturates and falls outside the range.
    bool Number(int64_t& out, int64_t lo, int64_t hi)
    {
        if (t.kind != Token::NUMBER)
            return Fail("a number expected");
        char* end = nullptr;
        const long long v = std::strtoll(t.text.c_str(), &end, 10);
        if (!end || *end || v < lo || v > hi)
            return Fail("number '" + t.text + "' out of range");
        out = v;
        return Advance();
    }

    // Finds a built-in type or a struct declared earlier. ParseStruct adds a struct only after
    // reading its members, so a struct cannot contain itself and the recursion in Build comes to
    // an end.
    bool BasicType(const std::string& name, FieldType& out) const
    {
        out = FieldType();
        if (name == "float") out.type = pl3DEffect::TYPE_FLOAT, out.floats = 1;
        else if (name == "float2") out.type = pl3DEffect::TYPE_FLOAT, out.floats = 2;
        else if (name == "float3") out.type = pl3DEffect::TYPE_FLOAT, out.floats = 3;
        else if (name == "float4") out.type = pl3DEffect::TYPE_FLOAT, out.floats = 4;
        else if (name == "float4x4") out.type = pl3DEffect::TYPE_FLOAT, out.floats = 16;
        else if (name == "int") out.type = pl3DEffect::TYPE_INT;
        else if (name == "bool") out.type = pl3DEffect::TYPE_BOOL;
        else if (name == "texture") out.type = pl3DEffect::TYPE_TEXTURE;
        else
        {
            for (size_t i = 0; i < structs.size(); ++i)
                if (structs[i].name == name)
                {
                    out.type = pl3DEffect::TYPE_STRUCT;
                    out.structIndex = int32_t(i);
                    return true;
                }
            return false;
        }
        return true;
    }

    // Adds a node and records its place, by which Parse later finds it again in the final array.
    // Returns null, with the error told, once kMaxNodes is reached; callers must check.
    pl3DEffect::Node* NewNode()
    {
        if (fx_nodes().size() >= kMaxNodes)
        {
            Fail("too many parameters");
            return nullptr;
        }
        fx_nodes().push_back(std::make_unique<pl3DEffect::Node>());
        fx_nodes().back()->index = uint32_t(fx_nodes().size() - 1);
        return fx_nodes().back().get();
    }
    std::vector<std::unique_ptr<pl3DEffect::Node>>& fx_nodes() { return nodes; }
    // Each node is allocated on its own because Build and the callers keep raw pointers while this
    // vector grows.
    std::vector<std::unique_ptr<pl3DEffect::Node>> nodes; // while parsing; the effect keeps them in one array

    // A value of a type under a GLSL path (leaves) or its members.
    pl3DEffect::Node* Build(const FieldType& type, const std::string& path)
    {
        pl3DEffect::Node* node = NewNode();
        if (!node)
            return nullptr;
        node->path = path;
        node->type = type.type;
        node->floats = type.floats;
        // Builds the members below their struct, with paths in the form GLSL uses. For element 2
        // of LightArray, the member PosObjSpace gets the path "LightArray[2].PosObjSpace", the
        // string later passed to glGetUniformLocation.
        if (type.type == pl3DEffect::TYPE_STRUCT)
            for (const auto& field : structs[size_t(type.structIndex)].fields)
            {
                pl3DEffect::Node* member = Build(field.second, path + "." + field.first);
                if (!member)
                    return nullptr;
                member->name = field.first;
                node->children.push_back(member);
            }
        if (type.floats == 16)
            for (int i = 0; i < 4; ++i)
                node->values[i * 5] = 1.0f; // identity
        return node;
    }

    // Reads "struct Name { type field; ... };" and adds the matching GLSL text. Since a member's
    // struct must be declared already, the declarations come out in an order GLSL accepts.
    // Textures are refused as members because they never become uniforms.
    bool ParseStruct()
    {
        StructType type;
        if (!Advance() || !Name(type.name) || !Expect("{"))
            return false;
        while (ok && !IsPunct("}"))
        {
            std::string typeName, field;
            FieldType f;
            if (!Name(typeName))
                return false;
            if (!BasicType(typeName, f) || f.type == pl3DEffect::TYPE_TEXTURE)
                return Fail("unknown member type '" + typeName + "'");
            if (!Name(field) || !Expect(";"))
                return false;
            type.fields.emplace_back(field, f);
        }
        if (!Expect("}") || !Expect(";"))
            return false;
        fxStructs += "struct " + type.name + " {";
        for (const auto& field : type.fields)
            fxStructs += std::string(" ") + (field.second.type == pl3DEffect::TYPE_STRUCT
                                                  ? structs[size_t(field.second.structIndex)].name.c_str()
                                                  : GLSLType(field.second)) +
                         " " + field.first + ";";
        fxStructs += " };\n";
        structs.push_back(type);
        return true;
    }
    std::string fxStructs, fxUniforms;

    // Reads one value, or a braced list, into a parameter that is not an array. Values beyond the
    // parameter's size are dropped and missing ones keep their default: a float4 given {1, 2}
    // becomes 1, 2, 0, 0. An int or bool takes the first value, cut to an integer.
    bool ParseInitialiser(pl3DEffect::Node* node)
    {
        std::vector<double> numbers;
        const bool braced = IsPunct("{");
        if (braced && !Advance())
            return false;
        do
        {
            if (t.kind == Token::NAME && (t.text == "true" || t.text == "false"))
            {
                numbers.push_back(t.text == "true" ? 1 : 0);
                if (!Advance())
                    return false;
                // In a do-while, continue jumps to the condition, so the comma after "true" is
                // still consumed and the next value read.
                continue;
            }
            if (t.kind != Token::NUMBER)
                return Fail("a value expected");
            // strtod stops at the first character it cannot use, so a suffix as in "1.0f" is
            // ignored.
            numbers.push_back(std::strtod(t.text.c_str(), nullptr));
            if (!Advance())
                return false;
        } while (braced && IsPunct(",") && Advance());
        if (braced && !Expect("}"))
            return false;
        if (node->type == pl3DEffect::TYPE_FLOAT)
            for (size_t i = 0; i < numbers.size() && i < node->floats; ++i)
                node->values[i] = float(numbers[i]);
        else if (node->type == pl3DEffect::TYPE_INT || node->type == pl3DEffect::TYPE_BOOL)
            node->integer = numbers.empty() ? 0 : int32_t(numbers[0]);
        else
            return Fail("this parameter takes no initial value");
        return true;
    }

    // Called with `t` on the name, after the type word. Besides the nodes it writes the uniform
    // line, which BodySource puts before every body, so the name in the effect is the name in
    // GLSL. Textures get no uniform; bodies sample them through uStage0 to uStage7. Initial values
    // are kept in the node and reach GL through Upload. Arrays take no initial value.
    bool ParseParameter(const std::string& typeName)
    {
        FieldType type;
        if (!BasicType(typeName, type))
            return Fail("unknown type '" + typeName + "'");
        std::string name;
        if (!Name(name))
            return false;
        for (const pl3DEffect::Node* root : fxRoots())
            if (root->name == name)
                return Fail("parameter '" + name + "' declared twice");
        pl3DEffect::Node* node = nullptr;
        if (IsPunct("["))
        {
            int64_t count = 0;
            if (!Advance() || !Number(count, 1, kMaxElements) || !Expect("]"))
                return false;
            node = NewNode();
            if (!node)
                return false;
            // The array node keeps an empty path: GLSL values are set per element, and the
            // elements carry paths such as "Name[0]".
            node->type = pl3DEffect::TYPE_ARRAY;
            for (int64_t i = 0; i < count; ++i)
            {
                pl3DEffect::Node* element = Build(type, name + "[" + std::to_string(i) + "]");
                if (!element)
                    return false;
                node->children.push_back(element);
            }
            if (type.type != pl3DEffect::TYPE_TEXTURE)
                fxUniforms += std::string("uniform ") +
                              (type.type == pl3DEffect::TYPE_STRUCT ? structs[size_t(type.structIndex)].name.c_str()
                                                                     : GLSLType(type)) +
                              " " + name + "[" + std::to_string(count) + "];\n";
        }
        else
        {
            node = Build(type, name);
            if (!node)
                return false;
            if (type.type != pl3DEffect::TYPE_TEXTURE)
                fxUniforms += std::string("uniform ") +
                              (type.type == pl3DEffect::TYPE_STRUCT ? structs[size_t(type.structIndex)].name.c_str()
                                                                     : GLSLType(type)) +
                              " " + name + ";\n";
            if (IsPunct("=") && (!Advance() || !ParseInitialiser(node)))
                return false;
        }
        node->name = name;
        fxRoots().push_back(node);
        return Expect(";");
    }

    // Reads a shader with one body, or a braced list of bodies from which a pass picks by index.
    // Entered with `t` on the keyword.
    bool ParseShader(bool vertex)
    {
        auto shader = std::make_unique<pl3DEffect::Shader>();
        shader->vertex = vertex;
        if (!Advance() || !Name(shader->name))
            return false;
        if (IsPunct("["))
        {
            int64_t count = 0;
            if (!Advance() || !Number(count, 1, kMaxBodies) || !Expect("]"))
                return false;
            shader->array = true;
        }
        if (!Expect("="))
            return false;
        const bool braced = IsPunct("{");
        if (braced && !Advance())
            return false;
        do
        {
            if (t.kind != Token::BODY)
                return Fail("a glsl body expected");
            if (shader->bodies.size() >= kMaxBodies)
                return Fail("too many bodies");
            // The place is turned into text now because the expanded source lives only until Parse
            // returns, while compile errors are told later.
            shader->bodies.push_back({t.text, t.line, lex.Where(t.line), lex.FileLine(t.line)});
            if (!Advance())
                return false;
        } while (braced && IsPunct(",") && Advance());
        if (braced && !Expect("}"))
            return false;
        // Vertex and pixel shaders share one set of names. ProgramFor builds its keys from name
        // and body index, and two shaders of one name would lead to the same key.
        for (const auto& other : fxShaders())
            if (other->name == shader->name)
                return Fail("shader '" + shader->name + "' declared twice");
        fxShaders().push_back(std::move(shader));
        return Expect(";");
    }

    const pl3DEffect::Shader* FindShader(const std::string& name) const
    {
        for (const auto& shader : fx.m_shaders)
            if (shader->name == name)
                return shader.get();
        return nullptr;
    }
    // Walks the roots directly, as m_rootsByName is filled only after parsing ends.
    const pl3DEffect::Node* FindRoot(const std::string& name) const
    {
        for (const pl3DEffect::Node* root : fx.m_roots)
            if (root->name == name)
                return root;
        return nullptr;
    }

    // Reads "Name", "Name[3]" or "Name[Param]"; without brackets body 0 is used. A fixed index is
    // checked here against the number of bodies, but a parameter's value can change at any time,
    // so ChooseBody checks that one when it is used.
    bool ParseProgramAssignment(pl3DEffect::Pass& pass, bool vertex)
    {
        std::string name;
        if (!Name(name))
            return false;
        const pl3DEffect::Shader* shader = FindShader(name);
        if (!shader || shader->vertex != vertex)
            return Fail(std::string("unknown ") + (vertex ? "vertex" : "pixel") + " shader '" + name + "'");
        std::string indexName;
        int64_t index = 0;
        if (IsPunct("["))
        {
            if (!Advance())
                return false;
            if (t.kind == Token::NAME)
            {
                // Only the name is kept: the node found here is about to move, so Parse looks it
                // up again afterwards.
                indexName = t.text;
                const pl3DEffect::Node* root = FindRoot(indexName);
                if (!root || root->type != pl3DEffect::TYPE_INT)
                    return Fail("'" + indexName + "' is no int parameter");
                if (!Advance())
                    return false;
            }
            else if (!Number(index, 0, int64_t(shader->bodies.size()) - 1))
                return false;
            if (!Expect("]"))
                return false;
        }
        if (vertex)
            pass.vertex = shader, pass.vertexIndexName = indexName, pass.vertexIndex = int32_t(index);
        else
            pass.pixel = shader, pass.pixelIndexName = indexName, pass.pixelIndex = int32_t(index);
        return true;
    }

    // Reads an optional name and a list of "State[index] = value;" lines. The assignments keep
    // their written order, and BeginPass applies them in that order.
    bool ParsePass(pl3DEffect::Technique& technique)
    {
        pl3DEffect::Pass pass;
        if (!Advance())
            return false;
        if (t.kind == Token::NAME && !Name(pass.name))
            return false;
        if (!Expect("{"))
            return false;
        while (ok && !IsPunct("}"))
        {
            std::string state;
            if (!Name(state))
                return false;
            // -1 stands for no index written, which becomes stage 0 below. The bound of 7 matches
            // the eight uStage samplers that ProgramFor sets up.
            int64_t index = -1;
            if (IsPunct("["))
            {
                if (!Advance() || !Number(index, 0, 7) || !Expect("]"))
                    return false;
            }
            if (!Expect("="))
                return false;
            if (EqualNoCase(state, "VertexShader") || EqualNoCase(state, "PixelShader"))
            {
                if (!ParseProgramAssignment(pass, EqualNoCase(state, "VertexShader")))
                    return false;
            }
            else if (EqualNoCase(state, "Texture"))
            {
                pl3DEffect::Assignment a;
                a.kind = pl3DEffect::Assignment::TEXTURE;
                a.index = index < 0 ? 0 : uint32_t(index);
                if (!Name(a.parameter))
                    return false;
                const pl3DEffect::Node* root = FindRoot(a.parameter);
                if (!root || root->type != pl3DEffect::TYPE_TEXTURE)
                    return Fail("'" + a.parameter + "' is no texture parameter");
                pass.assignments.push_back(a);
            }
            else
            {
                pl3DEffect::Assignment a;
                if (Lookup(kSamplerStates, state, a.state))
                {
                    a.kind = pl3DEffect::Assignment::SAMPLER;
                    a.index = index < 0 ? 0 : uint32_t(index);
                }
                else if (!Lookup(kRenderStates, state, a.state))
                    return Fail("unknown state '" + state + "'");
                if (t.kind == Token::NUMBER)
                {
                    char* end = nullptr;
                    // Base 0 accepts hexadecimal as well as decimal, and reads a leading 0 as
                    // octal: "0x10" is 16 and "010" is 8. "-1" wraps to a 64-bit value above the
                    // limit and is refused, and "0.5" is refused because reading stops at the
                    // point.
                    const unsigned long long v = std::strtoull(t.text.c_str(), &end, 0);
                    if (!end || *end || v > 0xFFFFFFFFull)
                        return Fail("bad value '" + t.text + "'");
                    a.value = uint32_t(v);
                }
                else if (t.kind != Token::NAME || !Lookup(kValues, t.text, a.value))
                    return Fail("unknown value '" + t.text + "'");
                if (!Advance())
                    return false;
                pass.assignments.push_back(a);
            }
            if (!Expect(";"))
                return false;
        }
        technique.passes.push_back(pass);
        return Expect("}");
    }

    bool ParseTechnique()
    {
        auto technique = std::make_unique<pl3DEffect::Technique>();
        if (!Advance() || !Name(technique->name) || !Expect("{"))
            return false;
        while (ok && t.kind == Token::NAME && t.text == "pass")
            if (!ParsePass(*technique))
                return false;
        if (!Expect("}"))
            return false;
        fxTechniques().push_back(std::move(technique));
        return true;
    }

    // Dispatches on the first word of each declaration; a word that is no keyword is taken as a
    // parameter's type. The results of the calls are not read because a failure also clears `ok`,
    // which ends the loop.
    bool Run()
    {
        if (!Advance())
            return false;
        while (ok && t.kind != Token::END)
        {
            if (t.kind != Token::NAME)
                return Fail("a declaration expected before '" + t.text + "'");
            if (t.text == "struct")
                ParseStruct();
            else if (t.text == "technique")
                ParseTechnique();
            else if (t.text == "vertexshader" || t.text == "pixelshader")
                ParseShader(t.text == "vertexshader");
            else
            {
                // Copied before Advance, which overwrites `t`.
                const std::string type = t.text;
                if (Advance())
                    ParseParameter(type);
            }
        }
        // At least one technique is required, so Parse can make the first one current without a
        // check.
        if (ok && fxTechniques().empty())
            return Fail("no technique");
        return ok;
    }

    std::vector<pl3DEffect::Node*>& fxRoots() { return fx.m_roots; }
    std::vector<std::unique_ptr<pl3DEffect::Shader>>& fxShaders() { return fx.m_shaders; }
    std::vector<std::unique_ptr<pl3DEffect::Technique>>& fxTechniques() { return fx.m_techniques; }
};

// Builds an effect from text without touching GL or a device. `out` is set only on success;
// otherwise it is empty and `errors` holds the message. The macro list ends at the first entry
// without a name or without a definition.
bool pl3DEffect::Parse(const void* data, uint32_t size, const pl3DEffectMacro* macros, pl3DInclude* include,
                       std::string& errors, std::unique_ptr<pl3DEffect>& out)
{
    out.reset();
    errors.clear();
    if (!data && size)
    {
        errors = "effect: no data\n";
        return false;
    }
    std::map<std::string, std::string> macroMap;
    auto fx = std::make_unique<pl3DEffect>();
    for (const pl3DEffectMacro* m = macros; m && m->name; ++m)
    {
        if (!m->definition)
            break;
        // Each macro is recorded twice: in the map for the effect text outside the bodies, and as
        // a #define line for the GLSL compiler.
        macroMap[m->name] = m->definition;
        fx->m_defines += std::string("#define ") + m->name + " " + m->definition + "\n";
    }
    Source source;
    if (!Expand("effect", std::string(static_cast<const char*>(data), size), include, 0, source, errors))
        return false;
    Lexer lexer(source, macroMap);
    pl3DEffectParser parser(lexer, errors, *fx);
    if (!parser.Run())
        return false;
    fx->m_structDeclarations = parser.fxStructs;
    fx->m_uniformDeclarations = parser.fxUniforms;
    fx->m_technique = fx->m_techniques.front().get();
    // The nodes move into one array that never grows again: a handle is checked by its place in it.
    fx->m_nodes.reserve(parser.nodes.size());
    // The old nodes stay allocated until the clear below. Child and root pointers still lead to
    // them, and their `index` gives the place of the moved copy. Clearing earlier would leave the
    // two loops that follow reading freed memory.
    for (auto& node : parser.nodes)
        fx->m_nodes.push_back(std::move(*node));
    for (Node& node : fx->m_nodes)
        for (Node*& child : node.children)
            child = &fx->m_nodes[child->index];
    for (Node*& root : fx->m_roots)
        root = &fx->m_nodes[root->index];
    parser.nodes.clear();
    for (Node* root : fx->m_roots) // the last of a name wins, as a search through the roots would find
        fx->m_rootsByName[root->name] = root;
    // Parameters a pass names are found once, not on each pass begun.
    for (auto& technique : fx->m_techniques)
        for (Pass& pass : technique->passes)
        {
            if (!pass.vertexIndexName.empty())
                pass.vertexIndexNode = fx->Root(pass.vertexIndexName);
            if (!pass.pixelIndexName.empty())
                pass.pixelIndexNode = fx->Root(pass.pixelIndexName);
            for (Assignment& a : pass.assignments)
                if (a.kind == Assignment::TEXTURE)
                    a.node = fx->Root(a.parameter);
        }
    out = std::move(fx);
    return true;
}

// ---- parameters ----

const pl3DEffect::Node* pl3DEffect::NodeOf(pl3DHandle handle) const
{
    // A handle is the address of one of this effect's nodes: one of the array's elements, found by
    // its offset (an address below the array wraps to a large offset).
    const uintptr_t offset = reinterpret_cast<uintptr_t>(handle) - reinterpret_cast<uintptr_t>(m_nodes.data());
    // Refuses pointers past the array and pointers into the middle of a node. If a Node took 200
    // bytes, offset 400 would be element 2 and offset 410 would give null. A null handle wraps to
    // a large offset and gives null too.
    if (offset >= m_nodes.size() * sizeof(Node) || offset % sizeof(Node) != 0)
        return nullptr;
    return &m_nodes[offset / sizeof(Node)];
}

// With no parent it lists the top-level parameters, otherwise the elements or members of the
// parent. An index past the end gives null, so a caller can count up until it gets null.
pl3DHandle pl3DEffect::GetParameter(pl3DHandle parent, uint32_t index) const
{
    if (!parent)
        return index < m_roots.size() ? m_roots[index] : nullptr;
    const Node* node = NodeOf(parent);
    return node && index < node->children.size() ? node->children[index] : nullptr;
}

const pl3DEffect::Node* pl3DEffect::Root(std::string_view name) const
{
    const auto found = m_rootsByName.find(name);
    return found == m_rootsByName.end() ? nullptr : found->second;
}

// Follows a path such as "LightArray[2].PosObjSpace" from the roots, or from the parent when one
// is given: root LightArray, then its child 2, then the member of that name. Null comes back for
// an unknown name, an index past the end or brackets on something that is no array. An empty path
// gives the parent itself.
pl3DHandle pl3DEffect::GetParameterByName(pl3DHandle parent, const char* name) const
{
    if (!name)
        return nullptr;
    const Node* node = parent ? NodeOf(parent) : nullptr;
    if (parent && !node)
        return nullptr;
    // Asked per draw by name: the path is read in place, without copies.
    const std::string_view path(name);
    size_t at = 0;
    bool first = true;
    while (at < path.size())
    {
        if (path[at] == '[')
        {
            const size_t close = path.find(']', at);
            if (!node || node->type != TYPE_ARRAY || close == std::string_view::npos)
                return nullptr;
            char* end = nullptr;
            const unsigned long index = std::strtoul(name + at + 1, &end, 10);
            // strtoul must stop exactly at the bracket, so "[2x]" is refused. It may read `name`
            // directly because the path is a view of that same null-terminated text.
            if (end != name + close || index >= node->children.size())
                return nullptr;
            node = node->children[index];
            at = close + 1;
            continue;
        }
        if (path[at] == '.')
            ++at;
        size_t end = at;
        while (end < path.size() && path[end] != '.' && path[end] != '[')
            ++end;
        const std::string_view part = path.substr(at, end - at);
        // Only the first part of a path without a parent goes through the map of roots; later
        // parts are searched among the children of the node reached so far.
        if (first && !node)
            node = Root(part);
        else
        {
            const Node* found = nullptr;
            for (const Node* child : node ? node->children : m_roots)
                if (child->name == part)
                    found = child;
            node = found;
        }
        if (!node)
            return nullptr;
        first = false;
        at = end;
    }
    return node;
}

pl3DResult pl3DEffect::GetParameterDesc(pl3DHandle handle, pl3DParameterDesc* out) const
{
    const Node* node = NodeOf(handle);
    if (!node || !out)
        return pl3DERR_INVALIDCALL;
    out->name = node->name;
    out->type = node->type;
    out->elements = node->type == TYPE_ARRAY ? uint32_t(node->children.size()) : 0;
    out->members = node->type == TYPE_STRUCT ? uint32_t(node->children.size()) : 0;
    return pl3D_OK;
}

// Gives a writable node only when its type matches exactly. An array has TYPE_ARRAY, so the
// setters refuse its handle and the elements have to be set one at a time.
pl3DEffect::Node* pl3DEffect::Leaf(pl3DHandle handle, uint32_t type)
{
    const Node* node = NodeOf(handle);
    return node && node->type == type ? const_cast<Node*>(node) : nullptr;
}

pl3DResult pl3DEffect::SetFloat(pl3DHandle handle, float value)
{
    // Padded with zeros because SetVector copies as many values as the parameter has: setting 2 on
    // a float3 stores 2, 0, 0.
    const float v[4] = {value, 0, 0, 0};
    return SetVector(handle, v);
}

pl3DResult pl3DEffect::SetVector(pl3DHandle handle, const float value[4])
{
    Node* node = Leaf(handle, TYPE_FLOAT);
    // Matrices are refused here, as `value` holds four floats and a copy of 16 would read past it.
    if (!node || !value || node->floats > 4)
        return pl3DERR_INVALIDCALL;
    // Values set again unchanged (per draw, most are) are not sent to the programs again.
    if (std::memcmp(node->values, value, sizeof(float) * node->floats) != 0)
    {
        std::memcpy(node->values, value, sizeof(float) * node->floats);
        // Both counters must move together: m_changes tells Upload that something changed, and the
        // serial tells it which leaf. Raising one alone would leave the new value unsent.
        ++node->serial;
        ++m_changes;
    }
    return pl3D_OK;
}

pl3DResult pl3DEffect::SetMatrix(pl3DHandle handle, const pl3DMatrix* matrix)
{
    Node* node = Leaf(handle, TYPE_FLOAT);
    if (!node || !matrix || node->floats != 16)
        return pl3DERR_INVALIDCALL;
    if (std::memcmp(node->values, matrix, sizeof(float) * 16) != 0)
    {
        std::memcpy(node->values, matrix, sizeof(float) * 16);
        ++node->serial;
        ++m_changes;
    }
    return pl3D_OK;
}

pl3DResult pl3DEffect::SetMatrixTranspose(pl3DHandle handle, const pl3DMatrix* matrix)
{
    if (!matrix)
        return pl3DERR_INVALIDCALL;
    pl3DMatrix t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[r][c] = matrix->m[c][r];
    return SetMatrix(handle, &t);
}

// Serves int and bool parameters alike. A parameter that picks a pass's body takes effect at the
// next BeginPass, where the body is chosen.
pl3DResult pl3DEffect::SetInt(pl3DHandle handle, int32_t value)
{
    Node* node = Leaf(handle, TYPE_INT);
    if (!node)
        node = Leaf(handle, TYPE_BOOL);
    if (!node)
        return pl3DERR_INVALIDCALL;
    if (node->integer != value)
    {
        node->integer = value;
        ++node->serial;
        ++m_changes;
    }
    return pl3D_OK;
}

pl3DResult pl3DEffect::SetBool(pl3DHandle handle, bool value)
{
    return SetInt(handle, value ? 1 : 0);
}

pl3DResult pl3DEffect::SetTexture(pl3DHandle handle, pl3DBaseTexture* texture)
{
    Node* node = Leaf(handle, TYPE_TEXTURE);
    if (!node)
        return pl3DERR_INVALIDCALL;
    // The new texture gains its reference before the old one is released. Setting the same texture
    // again could otherwise drop its last reference and destroy it just before it is stored.
    if (texture)
        texture->AddRef();
    if (node->texture)
        node->texture->Release();
    // No serial is raised, since textures are not uniforms: BeginPass hands the pointer to its
    // stage, and CommitChanges does not.
    node->texture = texture;
    return pl3D_OK;
}

pl3DResult pl3DEffect::GetFloatArray(pl3DHandle handle, float* out, uint32_t count) const
{
    const Node* node = NodeOf(handle);
    if (!node || node->type != TYPE_FLOAT || !out)
        return pl3DERR_INVALIDCALL;
    // Copies at most the parameter's own size and leaves the rest of `out` as it was. A matrix
    // gives its 16 values in the order SetMatrix stored them.
    std::memcpy(out, node->values, sizeof(float) * std::min(count, node->floats));
    return pl3D_OK;
}

pl3DResult pl3DEffect::GetInt(pl3DHandle handle, int32_t* out) const
{
    const Node* node = NodeOf(handle);
    if (!node || (node->type != TYPE_INT && node->type != TYPE_BOOL) || !out)
        return pl3DERR_INVALIDCALL;
    *out = node->integer;
    return pl3D_OK;
}

// ---- techniques ----

pl3DHandle pl3DEffect::GetTechnique(uint32_t index) const
{
    return index < m_techniques.size() ? m_techniques[index].get() : nullptr;
}

pl3DHandle pl3DEffect::GetTechniqueByName(const char* name) const
{
    for (const auto& technique : m_techniques)
        if (name && technique->name == name)
            return technique.get();
    return nullptr;
}

// Compares addresses without following the handle, so a handle from elsewhere is refused. A pass
// already begun keeps its program; the change is seen by the next Begin or BeginPass.
pl3DResult pl3DEffect::SetTechnique(pl3DHandle technique)
{
    for (const auto& t : m_techniques)
        if (t.get() == technique)
        {
            m_technique = t.get();
            return pl3D_OK;
        }
    return pl3DERR_INVALIDCALL;
}

pl3DHandle pl3DEffect::GetCurrentTechnique() const
{
    return m_technique;
}

uint32_t pl3DEffect::GetPassCount(pl3DHandle technique) const
{
    for (const auto& t : m_techniques)
        if (t.get() == technique)
            return uint32_t(t->passes.size());
    return 0;
}

// Returns the index of the body to use, or -1 when there is no shader or the index is out of
// range. With three bodies, a parameter set to 3 gives -1, and BeginPass then fails rather than
// using another body.
int32_t pl3DEffect::ChooseBody(const Shader* shader, const Node* indexNode, int32_t fixedIndex) const
{
    if (!shader)
        return -1;
    const int32_t index = indexNode ? indexNode->integer : fixedIndex;
    return index >= 0 && size_t(index) < shader->bodies.size() ? index : -1;
}

// Lists the vertex inputs of the body the pass would use now, so for an indexed pass the answer
// can change with the index parameter. A pass with no usable vertex body gives an empty list and
// success.
pl3DResult pl3DEffect::GetPassInputSemantics(pl3DHandle technique, uint32_t pass,
                                             std::vector<std::pair<uint8_t, uint8_t>>& out) const
{
    out.clear();
    const Technique* t = nullptr;
    for (const auto& candidate : m_techniques)
        if (candidate.get() == technique)
            t = candidate.get();
    if (!t || pass >= t->passes.size())
        return pl3DERR_INVALIDCALL;
    const Pass& p = t->passes[pass];
    const int32_t body = ChooseBody(p.vertex, p.vertexIndexNode, p.vertexIndex);
    if (body < 0)
        return pl3D_OK;
    const std::string& text = p.vertex->bodies[size_t(body)].text;
    for (const auto& semantic : kSemantics)
        if (DeclaresInput(text, semantic.first))
            out.push_back(semantic.second);
    return pl3D_OK;
}

// ---- drawing ----

pl3DEffect::Program* pl3DEffect::ProgramFor(const Pass& pass)
{
    const int32_t vs = ChooseBody(pass.vertex, pass.vertexIndexNode, pass.vertexIndex);
    const int32_t ps = ChooseBody(pass.pixel, pass.pixelIndexNode, pass.pixelIndex);
    if (vs < 0 || ps < 0)
        return nullptr;
    if (pass.chosen && pass.chosenVertex == vs && pass.chosenPixel == ps)
        return pass.chosen;
    pass.chosenVertex = vs;
    pass.chosenPixel = ps;
    const std::string key = pass.vertex->name + "#" + std::to_string(vs) + "|" + pass.pixel->name + "#" + std::to_string(ps);
    auto found = m_programs.find(key);
    if (found != m_programs.end())
        return pass.chosen = found->second.get();
    auto program = std::make_unique<Program>();
    const Body* bodies[2] = {&pass.vertex->bodies[size_t(vs)], &pass.pixel->bodies[size_t(ps)]};
    GLuint shaders[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
    {
        std::string log;
        // The pass sees its shaders as const, but the compile result is stored in the body for
        // other programs to use.
        Body& body = const_cast<Body&>(*bodies[i]);
        if (!CompileBody(body, i == 0, log))
        {
            if (!log.empty())
                pl3DReportOnce("effect:" + key, body.where + ": pass " + pass.name + ": the " +
                                                    (i == 0 ? "vertex" : "pixel") + " body does not compile: " + log);
            program->failed = true;
        }
        shaders[i] = body.compiled;
    }
    if (!program->failed)
    {
        program->program = glCreateProgram();
        glAttachShader(program->program, shaders[0]);
        glAttachShader(program->program, shaders[1]);
        // Attribute and output bindings take effect at the link, so they have to come before
        // glLinkProgram. GL accepts names the bodies do not declare, which is why the whole table
        // can be bound.
        for (size_t i = 0; i < std::size(kSemantics); ++i)
            if (kSemanticLocations[i] >= 0)
                glBindAttribLocation(program->program, GLuint(kSemanticLocations[i]), kSemantics[i].first);
        // A second name for location 2, so a body may call its first colour COLOR or COLOR0.
        glBindAttribLocation(program->program, 2, "COLOR");
        glBindFragDataLocation(program->program, 0, "oColor");
        glLinkProgram(program->program);
        GLint ok = GL_FALSE;
        glGetProgramiv(program->program, GL_LINK_STATUS, &ok);
        if (!ok)
        {
            char log[2048] = "";
            glGetProgramInfoLog(program->program, sizeof(log), nullptr, log);
            pl3DReportOnce("effect:" + key, bodies[0]->where + ": the pass's bodies do not link: " + log);
            glDeleteProgram(program->program);
            program->program = 0;
            program->failed = true;
        }
        else
        {
            // glUniform calls write to the program in use, so the new one is made current first.
            // The sampler numbers stay with the program and are set this once: uStage3 reads
            // texture unit 3.
            m_device->UseProgram(program->program);
            for (int s = 0; s < 8; ++s)
            {
                const GLint at = glGetUniformLocation(program->program, ("uStage" + std::to_string(s)).c_str());
                if (at >= 0)
                    glUniform1i(at, s);
            }
            for (const Node& node : m_nodes)
                if (node.children.empty() && node.type != TYPE_TEXTURE && !node.path.empty())
                {
                    const GLint at = glGetUniformLocation(program->program, node.path.c_str());
                    // The location is -1 for a uniform the linked bodies do not use. Such leaves
                    // are left out here and cost nothing in later uploads.
                    if (at >= 0)
                        program->locations.emplace_back(&node, at);
                }
            program->uploaded.assign(program->locations.size(), 0);
            program->constants = glGetUniformLocation(program->program, "c");
            program->pixelConstants = glGetUniformLocation(program->program, "cPS");
        }
    }
    Program* result = program.get();
    // Failed programs are stored as well, so a pass drawn again does not compile or link again.
    m_programs[key] = std::move(program);
    return pass.chosen = result;
}

namespace
{
// What the compiler said of each source text this process compiled ("" when it compiled): effects
// loaded again (other macros, unique copies, another device) are not compiled again to be checked.
struct CompileVerdicts
{
    std::mutex lock;
    std::unordered_map<std::string, std::string> logs;
};

// Built on first use and shared by all effects of the process, hence the mutex. Verdicts are not
// removed.
CompileVerdicts& Verdicts()
{
    static CompileVerdicts verdicts;
    return verdicts;
}
} // namespace

std::string pl3DEffect::BodySource(const Body& body, bool vertex) const
{
    // The body's lines keep their numbers in its file in the compiler's messages.
    return std::string(vertex ? "//vertex\n" : "//pixel\n") + "#version 330 core\n" + m_defines + m_structDeclarations +
           m_uniformDeclarations + "uniform vec4 c[32];\nuniform vec4 cPS[32];\n#line " + std::to_string(body.fileLine) +
           "\n" + body.text;
}

// Compiles a body at most once per effect and keeps the outcome in it. A false result with an
// empty log means the failure was told before. GL calls are made directly, so the context has to
// be current on the calling thread.
bool pl3DEffect::CompileBody(Body& body, bool vertex, std::string& log)
{
    log.clear();
    if (body.compiled)
        return true;
    if (body.failed)
        return false; // told when it first failed
    std::string text = BodySource(body, vertex);
    text.erase(0, text.find('\n') + 1); // the kind line only tells the verdicts apart
    const GLuint shader = glCreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok)
    {
        body.compiled = shader;
        return true;
    }
    char message[2048] = "";
    glGetShaderInfoLog(shader, sizeof(message), nullptr, message);
    glDeleteShader(shader);
    body.failed = true;
    // The log of a fresh failure must not be empty, because CompileAll and the stored verdicts
    // read an empty log as success.
    log = message[0] ? message : "no message\n";
    return false;
}

// Goes through the bodies the passes can pick and collects all failures instead of stopping at the
// first. A shader that no pass names is not compiled. Linking is not tried here; a pair that does
// not fit together shows up in ProgramFor.
bool pl3DEffect::CompileAll(std::string& errors)
{
    // Every body a pass may choose (an indexed pass any of its array), each compiled once.
    bool compiled = true;
    for (const auto& technique : m_techniques)
        for (size_t p = 0; p < technique->passes.size(); ++p)
            for (int i = 0; i < 2; ++i)
            {
                const Pass& pass = technique->passes[p];
                const std::string passName = pass.name.empty() ? std::to_string(p) : pass.name;
                Shader* shader = const_cast<Shader*>(i == 0 ? pass.vertex : pass.pixel);
                if (!shader)
                    continue;
                const std::string& indexName = i == 0 ? pass.vertexIndexName : pass.pixelIndexName;
                const int32_t fixed = i == 0 ? pass.vertexIndex : pass.pixelIndex;
                for (size_t b = 0; b < shader->bodies.size(); ++b)
                {
                    // Without an index parameter only the fixed body can be picked, so the others
                    // of the array are skipped.
                    if (indexName.empty() && int32_t(b) != fixed)
                        continue;
                    Body& body = shader->bodies[b];
                    const std::string source = BodySource(body, i == 0);
                    std::string log;
                    bool seen = false;
                    {
                        CompileVerdicts& verdicts = Verdicts();
                        // The lock covers the look-up and, further down, the store, but not the
                        // compile between them. Two threads may therefore compile the same text,
                        // and the later verdict replaces the earlier one.
                        std::lock_guard<std::mutex> guard(verdicts.lock);
                        auto found = verdicts.logs.find(source);
                        if ((seen = found != verdicts.logs.end()))
                            log = found->second;
                    }
                    // For a text seen before, the stored log is used and no shader object is made.
                    // `body.compiled` then stays 0, and ProgramFor compiles the body when a pass
                    // first needs it.
                    if (!seen)
                    {
                        if (CompileBody(body, i == 0, log))
                            log.clear();
                        std::lock_guard<std::mutex> guard(Verdicts().lock);
                        Verdicts().logs[source] = log;
                    }
                    if (log.empty())
                        continue;
                    compiled = false;
                    errors += body.where + ": technique " + technique->name + ", pass " + passName + ": the " +
                              (i == 0 ? "vertex" : "pixel") + " body does not compile:\n" + log;
                }
            }
    return compiled;
}

// Sends a program the parameter values and device constants that changed since it was last sent
// any. `program` has to be linked, and m_device set; BeginPass checks for both. The effect-wide
// counts are compared first, so a pass with nothing new returns before walking the leaves or
// switching programs.
void pl3DEffect::Upload(Program& program)
{
    if (!program.program)
        return;
    // Nothing to send when no value changed since this program last had them, nor the device's
    // constants it reads.
    const bool values = program.changesSent != m_changes;
    const bool constants = (program.constants >= 0 || program.pixelConstants >= 0) &&
                           program.constantsSent != m_device->GetConstantsVersion();
    if (!values && !constants)
        return;
    m_device->UseProgram(program.program);
    program.changesSent = m_changes;
    for (size_t i = 0; values && i < program.locations.size(); ++i)
    {
        const Node* node = program.locations[i].first;
        // m_changes says only that some value changed. If one of twenty leaves was set, the other
        // nineteen still match their serial and are skipped. Another program keeps its own serials
        // and catches up when it is next used.
        if (program.uploaded[i] == node->serial)
            continue;
        program.uploaded[i] = node->serial;
        const GLint at = program.locations[i].second;
        if (node->type == TYPE_INT || node->type == TYPE_BOOL)
            glUniform1i(at, node->integer);
        else
            switch (node->floats)
            {
            case 1: glUniform1fv(at, 1, node->values); break;
            case 2: glUniform2fv(at, 1, node->values); break;
            case 3: glUniform3fv(at, 1, node->values); break;
            case 4: glUniform4fv(at, 1, node->values); break;
            // GL_TRUE transposes on upload: the values are stored row by row, as in pl3DMatrix,
            // and GL keeps matrices by columns.
            default: glUniformMatrix4fv(at, 1, GL_TRUE, node->values); break;
            }
    }
    // The device's constants, when they changed since this program last had them.
    if (!constants)
        return;
    // One version number covers vertex and pixel constants, so a change to either sends both
    // arrays the program uses. The length of 32 matches the declarations in BodySource.
    program.constantsSent = m_device->GetConstantsVersion();
    if (program.constants >= 0 && m_device)
    {
        float constants[32 * 4];
        if (m_device->GetVertexShaderConstantF(0, constants, 32) == pl3D_OK)
            glUniform4fv(program.constants, 32, constants);
    }
    if (program.pixelConstants >= 0 && m_device)
    {
        float constants[32 * 4];
        if (m_device->GetPixelShaderConstantF(0, constants, 32) == pl3D_OK)
            glUniform4fv(program.pixelConstants, 32, constants);
    }
}

// Reports the number of passes and changes no device state. The flags are ignored.
pl3DResult pl3DEffect::Begin(uint32_t* passes, uint32_t)
{
    if (passes)
        *passes = m_technique ? uint32_t(m_technique->passes.size()) : 0;
    return m_technique ? pl3D_OK : pl3DERR_INVALIDCALL;
}

// Applies the pass's states and textures, then selects its program and uploads the values. The
// states go to the state manager when one is set, otherwise to the device. They are applied before
// the program is looked up, so they remain set when the call fails, and EndPass does not restore
// them.
pl3DResult pl3DEffect::BeginPass(uint32_t index)
{
    if (!m_technique || index >= m_technique->passes.size() || !m_device)
        return pl3DERR_INVALIDCALL;
    const Pass& pass = m_technique->passes[index];
    for (const Assignment& a : pass.assignments)
    {
        if (a.kind == Assignment::TEXTURE)
        {
            pl3DBaseTexture* texture = a.node ? a.node->texture : nullptr;
            if (m_stateManager)
                m_stateManager->SetTexture(a.index, texture);
            else
                m_device->SetTexture(a.index, texture);
        }
        else if (a.kind == Assignment::SAMPLER)
        {
            if (m_stateManager)
                m_stateManager->SetSamplerState(a.index, a.state, a.value);
            else
                m_device->SetSamplerState(a.index, a.state, a.value);
        }
        else if (m_stateManager)
            m_stateManager->SetRenderState(a.state, a.value);
        else
            m_device->SetRenderState(a.state, a.value);
    }
    m_current = ProgramFor(pass);
    // Set even when the program is missing, so that EndPass still takes back the marker given to
    // the device below.
    m_inPass = true;
    if (!m_current || !m_current->program)
    {
        m_device->SetEffectProgram(0xFFFFFFFFu); // nothing draws in a pass without its program
        return pl3DERR_INVALIDCALL;
    }
    Upload(*m_current);
    m_device->SetEffectProgram(m_current->program);
    return pl3D_OK;
}

// Needed for values set after BeginPass and before the draw. It updates the current program only:
// a new body index or a new texture has to wait for the next BeginPass.
pl3DResult pl3DEffect::CommitChanges()
{
    if (m_inPass && m_current)
        Upload(*m_current);
    return pl3D_OK;
}

pl3DResult pl3DEffect::EndPass()
{
    // Clears the effect's program on the device only if a pass is open, so a second EndPass, or
    // End after EndPass, does not disturb a program set since.
    if (m_device && m_inPass)
        m_device->SetEffectProgram(0);
    m_inPass = false;
    m_current = nullptr;
    return pl3D_OK;
}

pl3DResult pl3DEffect::End()
{
    // Also closes a pass that was begun and not ended.
    return EndPass();
}

// Parses, checks the bodies and hands the effect to the caller, who gives it up with Release. On
// failure `*out` is null and nothing is kept. The unnamed parameters are ignored.
pl3DResult pl3DXCreateEffect(pl3DDevice* device, const void* data, uint32_t size, const pl3DEffectMacro* macros,
                             pl3DInclude* include, uint32_t, void*, pl3DEffect** out, std::string* errors)
{
    if (out)
        *out = nullptr;
    std::string messages;
    std::unique_ptr<pl3DEffect> effect;
    // The tests run left to right, so `messages` is still empty when the device or `out` is
    // missing, and the fixed text is used instead.
    if (!device || !out || !pl3DEffect::Parse(data, size, macros, include, messages, effect))
    {
        if (errors)
            *errors = messages.empty() ? "effect: no device" : messages;
        return pl3DERR_INVALIDCALL;
    }
    // The bodies compile now, so that an error is told with the file, the pass and the compiler's
    // line when the effect loads, and the effect is refused as any other error would make it.
    if (!effect->CompileAll(messages))
    {
        if (errors)
            *errors = messages;
        return pl3DERR_INVALIDCALL;
    }
    // The reference is taken only after the last step that can fail. Before this, m_device is
    // unset, and the destructor of a refused effect has no device to release.
    device->AddRef();
    effect->m_device = device;
    *out = effect.release();
    return pl3D_OK;
}
