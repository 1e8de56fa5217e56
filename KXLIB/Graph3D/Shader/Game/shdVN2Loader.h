#pragma once
// The game's shader registry: the render modes the display sets around its passes, the shadow-map
// settings, the technique tables that turn a game shader's feature key into the index of its compiled
// vertex or pixel shader in the effect file, and the geometry buffers shared by the instances of one
// mesh piece. It is also the game's material loader: the shader bank asks it (after the water loader)
// for the game shader of each mesh piece. One loader exists while the world display lives; the game
// shaders reach it through s_GetInstance.
#include "KXLIB/Graph3D/Shader/Game/shdVN2Keys.h"
#include "KXLIB/Graph3D/Shader/shdLoader.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class lmSettings;
class mgIBDx;
class shdShader;
class shdStdmat;
class mgVBDx;

// A mesh piece's vertex and index buffer, made by its first instance.
struct shdVN2SharedBuffers
{
    std::shared_ptr<mgVBDx> vertexBuffer;
    std::shared_ptr<mgIBDx> indexBuffer;
};

// One technique table: 100 buckets of (key, index), keys compared byte for byte.
class shdVN2TechniqueTable
{
public:
    static constexpr uint32_t BUCKETS = 100;
    // The keys in list order (at most 16 bytes each): the value of a key is its position.
    void Build(const uint8_t* keys, uint32_t count, uint32_t keySize);
    // The key's index, or -1 when the table does not hold it.
    int32_t Find(const uint8_t* key) const;
    uint32_t GetCount() const { return m_count; }
    uint32_t GetKeySize() const { return m_keySize; }
    // h = 0, then h = (h x 2) XOR b for each byte; bucket = h mod 100.
    static uint32_t Bucket(const uint8_t* key, uint32_t keySize);

private:
    static constexpr uint32_t MAX_KEY = 16;
    struct Entry
    {
        uint8_t key[MAX_KEY]; // inline: a bucket's keys lie together
        int32_t index;
    };
    std::vector<Entry> m_buckets[BUCKETS];
    uint32_t m_count = 0, m_keySize = 0;
};

class shdVN2Loader : public shdLoader
{
public:
    shdVN2Loader(dispDev* dev, const kxString& textureFolder);
    ~shdVN2Loader() override;

    static shdVN2Loader* s_GetInstance() { return s_instance; }

    // The game shader of a mesh piece, chosen by its mesh data's name, from the shader bank's current
    // material and texture folder; null without a descriptor or a material.
    void Load(std::shared_ptr<shdShader>& out, const kxString& path, int32_t context, shdLoadDesc* desc) override;
    // The same with the material given: "VN2Building"/"VN2Room" (any case), "VN2Ground", "VN2Vehicle"/
    // "VN2BurnItem", "VN2Fireman", "VN2Cursor"; any other name, or a building or vehicle material that
    // fails its family's test, gets the item shader. `path` names the material in reports when it has
    // no name of its own.
    void Load(std::shared_ptr<shdShader>& out, const shdStdmat& material, const kxString& path, const kxString& folder,
              shdLoadDesc* desc);
    bool CanLoad(const kxString&) override { return false; }
    // Buildings, rooms, vehicles and burning items carry their own burn state: never shared.
    bool IsUnique(const kxString& meshDataName) override;

    // Whether a material holds the maps its family draws with. Sub-slot n of a mix is its n-th slot.
    // Building: slot 0 a two-slot map of a mix (sub-slots 1 and 2 set) and a plain map, and a light map.
    static bool IsBuildingCompliant(const shdStdmat& mat);
    // Reflection building: slot 0 a mix (sub-slots 1 and 2 set), specular map, reflection cube, light map.
    static bool IsReflectionBuildingCompliant(const shdStdmat& mat);
    // Ground: slot 0 a mix of a diffuse/dirt mix and burn, a light map, and a reflection beside a
    // specular map. With `report`, each missing piece is reported on its own line.
    static bool IsGroundCompliant(const shdStdmat& mat, bool report);
    // Vehicle: slot 0 a mix of diffuse and burn, and a reflection map.
    static bool IsVehicleCompliant(const shdStdmat& mat, bool report);

    // Technique lookups. The fireman, vehicle and item keys are normalised in place first. A key the
    // table does not hold answers 0 (reported once per table).
    int32_t GetGroundVertexShader(uint8_t* key) { return Lookup(shdVN2_GROUND_VS, key); }
    int32_t GetGroundPixelShader(uint8_t* key) { return Lookup(shdVN2_GROUND_PS, key); }
    int32_t GetFiremanVertexShader(uint8_t* key) { return Lookup(shdVN2_FIREMAN_VS, key); }
    int32_t GetFiremanPixelShader(uint8_t* key) { return Lookup(shdVN2_FIREMAN_PS, key); }
    int32_t GetVehicleVertexShader(uint8_t* key) { return Lookup(shdVN2_VEHICLE_VS, key); }
    int32_t GetVehiclePixelShader(uint8_t* key) { return Lookup(shdVN2_VEHICLE_PS, key); }
    int32_t GetItemVertexShader(uint8_t* key) { return Lookup(shdVN2_ITEM_VS, key); }
    int32_t GetItemPixelShader(uint8_t* key) { return Lookup(shdVN2_ITEM_PS, key); }
    int32_t Lookup(shdVN2Table table, uint8_t* key);
    const shdVN2TechniqueTable& GetTable(shdVN2Table table) const { return m_tables[table]; }

    // Shared geometry of mesh pieces. The name comes from SharedBufferName.
    shdVN2SharedBuffers* FindSharedBuffers(const kxString& name);
    void AddSharedBuffers(shdVN2SharedBuffers* record, const kxString& name); // the map owns it
    void ReleaseSharedBuffers();
    size_t GetSharedBufferCount() const { return m_sharedBuffers.size(); }
    // One name per piece of one mesh data: its identity, the vertex range and the index range (two
    // pieces that start at one vertex still differ).
    static kxString SharedBufferName(const shdLoadDesc& desc);
    // A shader's buffers for the descriptor's piece: those of the piece's first instance when the
    // loader holds them, else the shader's own (shdShader::CreateBuffer), then kept for later instances.
    static void CreateSharedBuffer(shdShader& shader, const shdLoadDesc& desc);

    // Whether a family may use its effect shaders: its byte set and the device at ps 1.1 or more.
    bool IsBuildingProgrammable() const { return m_buildingProgrammable && DeviceIsProgrammable(); }
    bool IsGroundProgrammable() const { return m_groundProgrammable && DeviceIsProgrammable(); }
    bool IsItemProgrammable() const { return m_itemProgrammable && DeviceIsProgrammable(); }
    bool IsVehicleProgrammable() const { return m_vehicleProgrammable && DeviceIsProgrammable(); }
    void SetBuildingProgrammable(bool on) { m_buildingProgrammable = on; }
    void SetGroundProgrammable(bool on) { m_groundProgrammable = on; }
    void SetItemProgrammable(bool on) { m_itemProgrammable = on; }
    void SetVehicleProgrammable(bool on) { m_vehicleProgrammable = on; }
    static bool DeviceIsProgrammable();

    bool HasFloatShadowMaps() const { return m_floatShadowMaps; }
    bool HasDepthShadowMaps() const { return m_depthShadowMaps; }
    void SetShadowMapModes(bool floatMaps, bool depthMaps); // and the offset and bias that go with them
    float GetShadowDepthOffset() const { return m_shadowDepthOffset; }
    float GetShadowDepthBias() const { return m_shadowDepthBias; }
    // 0 without shadow maps of either kind, 1 colour maps, 2 depth maps.
    uint8_t GetShadowMapMode() const { return m_depthShadowMaps ? 2 : m_floatShadowMaps ? 1 : 0; }

    float m_shadowAmbientColor[4] = {0.5f, 0.5f, 0.5f, 1.0f};

    lmSettings* GetLightMapSettings() const { return m_lightMapSettings; }
    void SetLightMapSettings(lmSettings* settings) { m_lightMapSettings = settings; }
    int32_t GetCharacterPassMode() const { return m_characterPassMode; }
    void SetCharacterPassMode(int32_t mode) { m_characterPassMode = mode; }
    int32_t GetCursorPassMode() const { return m_cursorPassMode; }
    void SetCursorPassMode(int32_t mode) { m_cursorPassMode = mode; }

private:
    static shdVN2Loader* s_instance;

    bool m_buildingProgrammable = false;
    bool m_groundProgrammable = false;
    bool m_itemProgrammable = false;
    bool m_vehicleProgrammable = false;
    bool m_floatShadowMaps = false;
    bool m_depthShadowMaps = false;
    float m_shadowDepthOffset = 0.0f;
    float m_shadowDepthBias = 1.0f;
    lmSettings* m_lightMapSettings = nullptr;
    int32_t m_characterPassMode = 0;
    int32_t m_cursorPassMode = 0;
    shdVN2TechniqueTable m_tables[shdVN2_TABLE_COUNT];
    bool m_missingReported[shdVN2_TABLE_COUNT] = {};
    std::unordered_map<std::string, std::unique_ptr<shdVN2SharedBuffers>> m_sharedBuffers;
};
