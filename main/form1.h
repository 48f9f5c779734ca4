#pragma once

#include "alarms/declenchement.h"
#include "storage/enregistrements.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <array>
#include <bitset>
#include <string>

class EditLimite;
class LabelCliquable;
class MemoLimite;
class QFrame;
class QLabel;
class QTimer;
class THORLOGE;
class Tcalculette;
class Tcalendrier_mois;

// The desk: clock, calculator, the day page or the note page, and the three
// words along the bottom edge. Closing it ends the program.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    // The desktop session is ending: the page in view is saved.
    void commitDataRequest();
    // The alarm watch's minute, and the purge of old pages at start-up.
    void Timer2Timer();
    void rafraichi_fichier();
    // The day page's text goes to its files before a sync takes them; then
    // the sync's changes show at once, around what the user typed since.
    void sauve_la_page_du_jour();
    void prend_les_changements_du_disque();

signals:
    // A day page or a bell went to the files.
    void page_enregistree();

protected:
    // FormCloseQuery.
    void closeEvent(QCloseEvent* evenement) override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    static constexpr int nombre_creneaux = 13;

    // Clears a re-entry flag for one load, save or switch and sets it again
    // on every way out, a failed file operation included: one error box must
    // not silently stop every later save.
    class Garde
    {
    public:
        explicit Garde(bool& libre) : libre_(libre) { libre_ = false; }
        ~Garde() { libre_ = true; }
        Garde(const Garde&) = delete;
        Garde& operator=(const Garde&) = delete;

    private:
        bool& libre_;
    };

    // Construction (form1_creation.cpp).
    void cree_bureau();
    void cree_calendrier();
    void cree_bloc_note();

    // Start-up, the desk's words and closing (form1.cpp).
    void FormCreate();
    void etape_de_demarrage(const QString& fichiers, const QString& suite, const std::function<void()>& etape);
    void lit_configuration();
    void signale_lectures_seules();
    void signale_reparation(const std::string& copie, const std::string& fichier, const char* suite);
    void signale(const QString& avis);
    static QString nom_affiche(const std::string& nom);
    static QString dossier_affiche();
    void montre_avis(const QString& texte);
    void video();
    void position_main();
    void menuClick();
    void quitterClick();
    void sauve_page_en_vue();
    QString page_en_vue() const;
    QString fichiers_en_vue() const;

    // Day page (form1_calendrier.cpp).
    void reset();
    void charge_bloc_calendrier();
    void sauve_bloc_calendrier();
    void lit_page_du_fichier(std::string& memo, OctetsAgenda& agenda);
    void affiche_agenda();
    void page_calendrier_lisible(bool lisible);
    void page_calendrier_en_lecture_seule();
    std::string nom_saints_page() const;
    void montre_saint();
    void lit_saint_page();
    void joue_son_page();
    void corne_gaucheClick();
    void corne_droiteClick();
    void page_d_aujourdhui();
    void tourne_vers(int jour, int mois, int annee, int jour_semaine);
    void saint_du_jourDblClick();
    void ouvre_calendrier_du_mois();

    // Note page (form1_note.cpp).
    void blocClick();
    void charge_bloc_note();
    void sauve_bloc_note();

    // Alarm watch (form1_alarmes.cpp).
    void Timer1Timer();
    void demarre_surveillance();
    bool prend_cloche(const QDate& aujourdhui, int heure);
    void sonne_cloche();
    TFicheAgenda agenda_du_jour() const;
    std::vector<TFicheAlarme> lit_alarmes_a_verifier(const std::vector<QDateTime>& minutes,
                                                     const Echeances& echeances);
    void sonne_alarmes_des_minutes(const std::vector<TFicheAlarme>& alarmes, const std::vector<QDateTime>& minutes);
    void ajoute_cloches_en_retard(std::vector<AlarmeEnRetard>& en_retard, const PlageMinutes& sautees);
    void montre_alarmes_en_retard(const std::vector<AlarmeEnRetard>& en_retard);
    void affiche_alarme();
    void affiche_cloche();
    void modifier_cloche(int k);
    void champ1DblClick() { modifier_cloche(1); }
    void champ2DblClick() { modifier_cloche(2); }
    void champ3DblClick() { modifier_cloche(3); }
    void champ4DblClick() { modifier_cloche(4); }
    void champ5DblClick() { modifier_cloche(5); }
    void champ6DblClick() { modifier_cloche(6); }
    void champ7DblClick() { modifier_cloche(7); }
    void champ8DblClick() { modifier_cloche(8); }
    void champ9DblClick() { modifier_cloche(9); }
    void champ10DblClick() { modifier_cloche(10); }
    void champ11DblClick() { modifier_cloche(11); }
    void champ12DblClick() { modifier_cloche(12); }
    void champ13DblClick() { modifier_cloche(13); }
    static const std::array<void (TForm1::*)(), nombre_creneaux> doubles_clics;

    // Desk.
    QLabel* fond1;
    LabelCliquable* bloc;
    LabelCliquable* menu;
    LabelCliquable* quitter;
    THORLOGE* HORLOGE1;
    THORLOGE* HORLOGE2;
    Tcalculette* calculette1;
    Tcalculette* calculette2;
    QFrame* calendrier;
    QFrame* bloc_note;
    QTimer* Timer1;
    QTimer* Timer2;

    // Day page.
    QLabel* fond_calendrier1;
    LabelCliquable* mois;
    LabelCliquable* annee;
    QFrame* fond_date;
    LabelCliquable* date_jour;
    QLabel* jour;
    LabelCliquable* saint_du_jour;
    QFrame* Shape2;
    MemoLimite* edit_bloc_calendrier;
    QFrame* Shape1;
    QLabel* semaine;
    std::array<LabelCliquable*, nombre_creneaux> h{};
    std::array<EditLimite*, nombre_creneaux> champ{};
    std::array<QLabel*, nombre_creneaux> a{};
    LabelCliquable* corne_gauche;
    LabelCliquable* corne_droite;
    // Made at its first showing: the desk's start-up does not wait for it.
    Tcalendrier_mois* calendrier_mois = nullptr;

    // Note page.
    QLabel* fond_note1;
    MemoLimite* edit_bloc_note;

    int jour_page = 0;
    int mois_page = 0;
    int annee_page = 0;
    int jour_semaine_page = 0;
    std::string saint_page;
    // The saints file last found unreadable, told once until it reads again.
    std::string saints_illisibles;
    // Today's hours whose bell rang or showed late, and the hour of the start.
    QDate jour_des_cloches;
    std::bitset<nombre_creneaux> cloches_traitees;
    bool acces_fichiers = false;
    bool bascule_libre = false;
    // A page whose load failed holds someone else's text: it must not be
    // saved over its own files, nor its bells written. A page whose files
    // can only be read is shown as they are and never saved.
    enum class EtatPage { illisible, non_modifiable, modifiable };
    EtatPage etat_calendrier = EtatPage::illisible;
    EtatPage etat_note = EtatPage::illisible;
    // The page and the note as last read or written here, to tell what
    // another copy of the program saved meanwhile.
    std::string memo_lu;
    OctetsAgenda agenda_lu{};
    std::string note_lue;
    SuiviMinutes suivi_minutes;
    // What start-up could not read, told once when the desk is up.
    QStringList avis_de_demarrage;
    QString avis_de_lecture_seule;
    bool demarrage_fini = false;
};

extern TForm1* Form1;
