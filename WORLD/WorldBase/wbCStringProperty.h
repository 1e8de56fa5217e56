#pragma once
// A text property bound to a character buffer of its owner (type code 9). The property knows the
// buffer's capacity in bytes (terminator included) and never stores more than capacity - 1
// characters: longer texts, from text, INI files or observers' SetRaw, are cut. The block carries
// exactly the current text's characters, without count or terminator, in both directions (on reading
// the buffer's current text decides how many bytes are read). Values compare with case.
#include "WORLD/WorldBase/wbBasicProperty.h"

class wbCStringProperty : public wbBasicProperty<char*>
{
public:
    // buffer: the owner's buffer of capacity bytes, holding a terminated text.
    wbCStringProperty(char* buffer, uint32_t capacity, const char* name, const char* group,
                      const char* description, uint8_t flags);

    bool IsEqual(const wpProperty* other) const override; // same property, texts equal, case counts
    [[nodiscard]] bool Serialize(kxStreamIO* io, int32_t context) override;
    bool ReadWriteINI(kxINI* ini, bool write) override; // the key's text, cut to the capacity
    bool CopyFrom(const wpProperty* other) override;    // type code 9 only; observed set
    void ToString(kxString* out) const override;        // the buffer's text
    bool FromString(const kxString* text) override;     // the whole text, cut to the capacity; true
    uint32_t GetSerializedSize() const override;        // 9 + length
    wpProperty* Clone() override;                       // bound to the same buffer and capacity

    // Copies text (null: empty) into the buffer, cut to capacity - 1 characters; returns the buffer.
    // Observers are not called.
    char* SetRaw(const char* text);
    // Observed set: without observers, SetRaw; with observers, each receives a pointer to the proposed
    // const char* and nothing is stored. Returns the buffer.
    char* SetValue(const char* text);
    char* SetRaw(char* text) override { return SetRaw(static_cast<const char*>(text)); }
    char* SetValue(char* text) override { return SetValue(static_cast<const char*>(text)); }
    char* GetBuffer() const { return m_buffer; }
    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetTextLength() const; // characters before the terminator, at most capacity - 1

private:
    char* m_buffer;
    uint32_t m_capacity;
};
