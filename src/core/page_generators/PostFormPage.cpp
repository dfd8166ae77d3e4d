/*
 * Assembles the auto-submitting form as one string: a UTF-8 head and title, then the form, one
 * hidden input per field in the given order, a hidden submit button and the waiting picture. A
 * script after the form submits the page's only form.
 */
#include "page_generators/PostFormPage.h"

#include "shared/Escape.h"
#include "shared/ProgramFileAddress.h"

namespace tessaly {

std::string postFormPage(const std::string& title, const std::string& site, const std::string& path,
                         const std::vector<PostField>& fields, const std::string& folder) {
    // The page is UTF-8 and says so before any value.
    std::string page = "<html><head><meta charset=\"utf-8\"> <title>" + htmlText(title) + "</title></head><body>";
    // queryValue keeps the title whole inside the query, and htmlText then keeps the whole address
    // inside the quoted attribute.
    page += "<form action=\"" + htmlText(site + path + queryValue(title)) + "\" method=\"post\">";
    for (const auto& field : fields)
        page += "<input type=\"hidden\" name= \"" + htmlText(field.name) + "\" value= \"" + htmlText(field.value) +
                "\">";
    page += "<input type=\"submit\" style=\"display:none\" /> ";
    page += "<img src=\"" + programFileAddress(folder, {"Images", "loading.gif"}) + "\"  /> ";
    page += "</form>";
    page += "<script type=\"text/javascript\"> document.forms[0].submit() ;  </script>";
    page += " </body> </html>";
    return page;
}

}  // namespace tessaly
