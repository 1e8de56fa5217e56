#pragma once
// The graphics engine's tracked heaps, named by the device object when it is made. Graphics objects
// live on them, so the memory statistics show where graphics memory goes: the managers, the render-
// state cache, the banks, the drawers and the shaders on "Graph"; vertex and index buffers, meshes
// and their data on "Graph meshes"; fonts on "Graph fonts"; textures, images and surfaces on
// "Graph images".
#include <cstdint>

class mgTriMeshdata;
class mshMorphData;
class mshTriMesh;

enum mgEHeap : int32_t
{
    mgHEAP_GRAPH = 21,
    mgHEAP_GRAPH_MESHES = 22,
    mgHEAP_GRAPH_FONTS = 23,
    mgHEAP_GRAPH_IMAGES = 24,
};

// The heap a bank (mgBank) makes its objects on: "Graph" unless named here.
template <class T>
inline constexpr int32_t mgBankHeap = mgHEAP_GRAPH;
template <>
inline constexpr int32_t mgBankHeap<mgTriMeshdata> = mgHEAP_GRAPH_MESHES;
template <>
inline constexpr int32_t mgBankHeap<mshTriMesh> = mgHEAP_GRAPH_MESHES;
template <>
inline constexpr int32_t mgBankHeap<mshMorphData> = mgHEAP_GRAPH_MESHES;
