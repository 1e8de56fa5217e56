#pragma once
// The level's burn display. What exists so far is how burn state reaches the game shaders: one byte
// per vertex of a mesh (0 unburnt to 255 burnt), sent to the mesh's shaders as a parameter of kind 1.
class mshMesh;
class shdColorDataPlugin;

class dlBurnManager
{
public:
    static void s_SendBurn(mshMesh& mesh, const shdColorDataPlugin& burn);
};
