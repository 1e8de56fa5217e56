#pragma once
// A channel: one playing instance of a sound database element on one voice of the audio layer. The
// three kinds (2D sample, positioned 3D sample, stream from the file) share the volume model
// (category volume x own volume x attenuation), the start delay, the volume fade and the per-frame
// update. Channels are made, stored and destroyed only by the database; others reach them by handle.
#include "KXLIB/Sound/msSoundCommon.h"

class msSoundDatabaseElement;
struct plAudioSample;
struct plAudioStream;

class msSoundWave
{
public:
    msSoundWave() = default;
    virtual ~msSoundWave() = default;
    msSoundWave(const msSoundWave&) = delete;
    msSoundWave& operator=(const msSoundWave&) = delete;

    // Ends a playing voice, returns the element's reference and forgets it; kinds free their voice.
    virtual void Release();
    virtual int32_t GetPan(); // -10000 left .. 10000 right; other kinds than 2D report and give 0
    virtual bool IsStopped() = 0; // paused, resumable
    virtual bool IsPlaying() = 0;
    // Starts the voice, unless a start delay is pending (then it starts when the delay has run).
    virtual bool Play();
    virtual void Pause() = 0;
    virtual void End() = 0;
    virtual void Resume() = 0;
    virtual void SetOffset(uint32_t offset) = 0;
    virtual void SetPan(int32_t pan); // 2D only; others report
    virtual void SetRate(int32_t hz) = 0;
    virtual int32_t GetPriority() { return m_priority; }
    virtual bool Allocate() = 0; // the voice; false when none is left
    virtual void SetFile() = 0;  // attaches the element's data to the voice
    virtual void SetLevel(float level) = 0;
    virtual void Update3D(int32_t /*ms*/) {}
    virtual bool Is3D() const { return false; }
    virtual bool IsStream() const { return false; }

    bool Init(msSoundDatabaseElement* element); // result of Allocate
    void LoadData();
    msSoundHandle GetHandle() const { return m_handle; }
    void SetHandle(msSoundHandle handle) { m_handle = handle; }
    uint8_t GetVolume() const { return static_cast<uint8_t>(m_params.volume); }
    void SetVolume(int32_t volume); // own volume 0..100; level = category x volume x 0.0001
    void SetCategoryVolume(int32_t volume);
    uint8_t GetCategoryVolume() const { return m_categoryVolume; }
    void ApplyAttenuation(float factor); // level = category x volume x factor x 0.0001; volume kept
    float GetLevel() const { return m_level; } // the level last given to the voice
    bool Update(float elapsedSeconds);         // true when finished
    void FadeTo(int32_t durationMs, int32_t targetVolume, bool stopAfterFade);
    void EndFade();
    bool IsDelayPending() const { return m_delayElapsed != -1; }
    const msSoundParams& GetParams() const { return m_params; }
    msSoundDatabaseElement* GetElement() const { return m_element; }

protected:
    virtual void StartVoice(int32_t loopCount) = 0; // 0 endless, 1 once
    void GiveLevel(float level);

    msSoundHandle m_handle = msSOUND_NO_HANDLE;
    msSoundParams m_params;
    uint8_t m_categoryVolume = 100;
    msSoundDatabaseElement* m_element = nullptr;
    int32_t m_delayElapsed = -1;
    int32_t m_delay = -1;
    int32_t m_priority = 0;
    int32_t m_fadeElapsed = -1;
    int32_t m_fadeDuration = -1;
    uint8_t m_fadeStartVolume = 255;
    uint8_t m_fadeTargetVolume = 255;
    bool m_stopAfterFade = false;
    float m_level = 0.0f;
};

class msSoundWave2D : public msSoundWave
{
public:
    ~msSoundWave2D() override;
    void Release() override;
    int32_t GetPan() override;
    bool IsStopped() override;
    bool IsPlaying() override;
    void Pause() override;
    void End() override;
    void Resume() override;
    void SetOffset(uint32_t offset) override;
    void SetPan(int32_t pan) override;
    void SetRate(int32_t hz) override;
    bool Allocate() override;
    void SetFile() override;
    void SetLevel(float level) override;

protected:
    void StartVoice(int32_t loopCount) override;

private:
    plAudioSample* m_sample = nullptr;
};

// Positions in the channel's units (the game uses metres); velocity per second.
struct msSound3DParams
{
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float coneInner = 360.0f, coneOuter = 360.0f;
    float face[3] = {0, 0, 1};
    float up[3] = {1, 0, 0};
    float coneOuterVolume = 0.0f;
    float minDistance = 1.0f, maxDistance = 1000000000.0f;
};

class msSoundWave3D : public msSoundWave
{
public:
    ~msSoundWave3D() override;
    void Release() override;
    bool IsStopped() override;
    bool IsPlaying() override;
    void Pause() override;
    void End() override;
    void Resume() override;
    void SetOffset(uint32_t offset) override;
    void SetRate(int32_t hz) override;
    bool Allocate() override;
    void SetFile() override;
    void SetLevel(float level) override;
    void Update3D(int32_t ms) override;
    bool Is3D() const override { return true; }

    void Get3DParams(msSound3DParams& out);
    void Set3DParams(const msSound3DParams& params);
    void GetPosition(float out[3]);
    void SetPosition(const float position[3]);
    void GetDistances(float& minimum, float& maximum);
    void UpdatePriority(const float listener[3]);
    void SetFixedPriority(bool fixed) { m_fixedPriority = fixed; }

protected:
    void StartVoice(int32_t loopCount) override;

private:
    plAudioSample* m_sample = nullptr;
    bool m_fixedPriority = false;
};

class msSoundWaveStream : public msSoundWave
{
public:
    ~msSoundWaveStream() override;
    void Release() override;
    bool IsStopped() override;
    bool IsPlaying() override;
    void Pause() override;
    void End() override; // paused and rewound: a later Play starts from the beginning
    void Resume() override;
    void SetOffset(uint32_t offset) override;
    void SetRate(int32_t hz) override;
    bool Allocate() override;
    void SetFile() override {}
    void SetLevel(float level) override;
    bool IsStream() const override { return true; }

protected:
    void StartVoice(int32_t loopCount) override;

private:
    plAudioStream* m_stream = nullptr;
};
