#pragma once

// The replaceable services of a library: a struct of functions with a static `current()` (what the
// program uses; the shell fills in what the library cannot reach itself) and `defaults()`.
// A test replaces members for a scope; what was in use before comes back when the scope ends:
//
//   EntryServices::Replace services;
//   services->chooseArticle = [](QWidget*) { return ChosenArticle{...}; };
//
// Dialogs that ask the user are scripted instead (app::Poruka::Script, app::Datoteka::Script,
// reports::TPregledForma::Script).
namespace tarvel {

template <class Services> class Replace
{
public:
    Replace() : m_before(Services::current()) {}
    ~Replace() { Services::current() = m_before; }
    Replace(const Replace&) = delete;
    Replace& operator=(const Replace&) = delete;
    Services* operator->() { return &Services::current(); }
    Services& operator*() { return Services::current(); }

private:
    Services m_before;
};

} // namespace tarvel
