#include "page_generators/PostFormPage.h"

#include "page_generators/PageMarkup.h"

namespace tessaly {

std::string PostFormPage(const std::string& title, const std::string& site, const std::string& path,
                         const std::vector<PostField>& fields, const std::string& folder) {
    // The page is UTF-8 and says so before any value.
    std::string page = "<html><head><meta charset=\"utf-8\"> <title>" + HtmlText(title) + "</title></head><body>";
    page += "<form action=\"" + HtmlText(site + path + QueryValue(title)) + "\" method=\"post\">";
    for (const auto& field : fields)
        page += "<input type=\"hidden\" name= \"" + HtmlText(field.name) + "\" value= \"" + HtmlText(field.value) +
                "\">";
    page += "<input type=\"submit\" style=\"display:none\" /> ";
    page += "<img src=\"" + ProgramFileSrc(folder, "Images", "loading.gif") + "\"  /> ";
    page += "</form>";
    page += "<script type=\"text/javascript\"> document.forms[0].submit() ;  </script>";
    page += " </body> </html>";
    return page;
}

}  // namespace tessaly
