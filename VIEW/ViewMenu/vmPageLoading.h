#pragma once
// The loading page, shown while a level loads. What exists so far is its progress hook: a
// process-wide function that the page installs while a level loads (null otherwise) and that the
// loaders call after each step they finish (the entity manager after each entity record and block).
class vmPageLoading
{
public:
    using ProgressHook = void (*)();

    static inline ProgressHook s_ProgressHook = nullptr;
};
